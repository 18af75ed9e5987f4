#include "platform/ftp/ftpclient.h"

#include "platform/ftp/ftperror.h"

namespace xet {

QString FtpClient::tooLargeText(const QString &remoteName)
{
    return tr("The file is too large to open here (more than %1 MB): %2")
        .arg(MaxInMemory / (1024 * 1024))
        .arg(remoteName);
}

QString FtpClient::withoutPassword(QString text) const
{
    // before any cut to FtpError's length, so no first part of it is left either
    if (m_password.isEmpty())
        return text;
    text.replace(m_password, QStringLiteral("********"));
    // a reply that is not UTF-8 as a whole is read as Latin-1: the
    // password's UTF-8 bytes then show as other letters
    const QString asLatin1 = QString::fromLatin1(m_password.toUtf8());
    if (asLatin1 != m_password)
        text.replace(asLatin1, QStringLiteral("********"));
    return text;
}

namespace {

// Runs a step whose failure is handled by what comes next: true when it worked.
template<typename Step>
bool worked(Step step)
{
    try {
        step();
        return true;
    } catch (const FtpError &) {
        return false;
    }
}

} // namespace

void FtpClient::renameReplacing(const QString &from, const QString &target)
{
    if (worked([&] { rename(from, target); }))
        return;
    const QString aside = asideName(from);
    worked([&] { deleteFile(aside); });
    rename(target, aside);
    try {
        rename(from, target);
    } catch (const FtpError &) {
        worked([&] { rename(aside, target); });
        throw;
    }
    try {
        deleteFile(aside);
    } catch (const FtpError &) {
        // no file was replaced (a folder has the target's name): all goes back;
        // if the aside is gone after all (a delete that said no and did it),
        // the new copy keeps the name rather than leave it empty
        if (worked([&] { rename(target, from); }) && !worked([&] { rename(aside, target); }))
            worked([&] { rename(from, target); });
        throw;
    }
}

void FtpClient::putRenamed(const QString &localPath, const QString &part, const QString &target)
{
    if (sameRemoteName(part, target))
        throw FtpError(tr("The temporary upload name %1 is the name of the file itself.").arg(part));
    if (partClashes(part, target))
        throw FtpError(tr("The file %1 has the name the old file is moved aside to while %2 takes its place.")
                           .arg(target, part));
    // workBegin comes once the server has said yes to the upload (a file of
    // that name may exist from then on); a refusal or a local failure before
    // it leaves nothing of ours to clear, and whatever has that name stays.
    bool taken = false;
    const QMetaObject::Connection began
        = connect(this, &FtpClient::workBegin, this, [&taken] { taken = true; });
    try {
        put(localPath, part);
        disconnect(began);
        renameReplacing(part, target);
    } catch (const FtpError &) {
        disconnect(began);
        // the first failure is the one the user needs to hear about
        if (taken && isConnected())
            worked([&] { deleteFile(part); });
        throw;
    }
}

} // namespace xet
