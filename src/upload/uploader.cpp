#include "upload/uploader.h"

#include "core/hooks.h"
#include "core/messages.h"
#include "core/operationlog.h"
#include "core/reporter.h"
#include "core/shell.h"
#include "documents/documentlist.h"
#include "editing/addressmap.h"
#include "editing/codeeditor.h"
#include "editing/pageeditor.h"
#include "platform/browser/htmlview.h"
#include "platform/ftp/ftpclient.h"
#include "platform/ftp/ftperror.h"
#include "platform/textcodec.h"
#include "sessions/connection.h"
#include "sessions/sessionstore.h"
#include "settings/optiontable.h"
#include "upload/filenames.h"
#include "upload/localfile.h"

#include <algorithm>
#include <optional>

#include <QFile>
#include <QFileInfo>

namespace xet {

namespace {
const QString kError = QStringLiteral("e");
// used when a session names no test file of its own

// A download refused as "no such file" (550, or SFTP's own words without a
// code) of a name the folder's listing, read just before, does not show either.
bool surelyAbsent(FtpClient &ftp, const QString &name, const FtpError &e)
{
    if (!ftp.isConnected() || (e.replyCode() != 550 && e.replyCode() != 0))
        return false;
    const QList<FtpListItem> items = ftp.listing();
    return std::none_of(items.begin(), items.end(), [&](const FtpListItem &i) { return i.name == name; });
}
} // namespace

QString withCharacterReferences(const QString &html)
{
    TextFormat f;
    f.charset = "windows-1250";
    return TextCodec::decode1250(encodeServerFile(html, f, true).bytes);
}

Uploader::Uploader(const QString &programDir, SessionConnection &connection, SessionStore &store,
                   OptionTable &options, DocumentList &files, PageEditor &editor, OperationLog &log,
                   Reporter &reporter, Shell &shell, QObject *parent)
    : QObject(parent), m_programDir(programDir), m_connection(connection), m_store(store), m_options(options),
      m_files(files), m_editor(editor), m_log(log), m_reporter(reporter), m_shell(shell)
{
}

QString Uploader::testFileName()
{
    return testFileNameOr(m_store.FTPPar(SessionCol::TestFile));
}

QString Uploader::documentText(bool fromSourcePane)
{
    const int page = hooks.activePage ? hooks.activePage() : ViewPage::Info;
    if (page == ViewPage::Visual)
        return m_editor.ShowCode(fromSourcePane, false);
    if (page == ViewPage::Code)
        return m_editor.codeView().text();
    return QString();
}

bool Uploader::offlineFallback()
{
    const QString text = documentText(false);
    if (text.isEmpty())
        return false;
    if (!m_reporter.Conf(Messages::GM(141) + CRLF + Messages::GM(142, {CRLF + CRLF}), true))
        return false;
    const QString path = m_programDir + QStringLiteral("actual_file.bak");
    QFile::remove(path);
    if (Save2File(text, path, m_reporter, TextEncoding::Utf8) && !m_shell.textEditor(path))
        m_reporter.ShowM(QStringLiteral("w"),
                         Messages::desktop(DesktopText::NoTextEditor, {CRLF, path, CRLF + CRLF}));
    return true;
}

void Uploader::errorReport(const QString &error)
{
    if (!error.isEmpty()) {
        call(hooks.lg, Messages::GM(10));
        call(hooks.lg, error);
    }
    if (m_connection.ftpBusy())
        m_connection.ftp().abort();
    if (!m_log.isEmpty())
        call(hooks.statusPanel1, m_log.lines().last());
    // the window is closing: the user asked for the transfer's end
    if (!error.isEmpty() && !m_connection.closing()) {
        const QString detail = Messages::GM(39, {CRLF + CRLF}) + CRLF + Messages::GM(88) + CRLF + error + CRLF
                               + CRLF + Messages::GM(42) + CRLF + Messages::GM(40, {CRLF, CRLF, CRLF});
        call(hooks.showStatus, Messages::GM(30), detail);
    }
}

void Uploader::finalSteps(bool document)
{
    if (!m_log.isEmpty())
        call(hooks.statusPanel1, m_log.lines().last());
    if (document)
        QFile::remove(m_programDir + FileNameValidate(testFileName()));
    call(hooks.focusView);
}

bool Uploader::Upload(const QString &referencedName, bool fromSourcePane)
{
    const bool document = referencedName.isEmpty();
    const auto hide = [this] { call(hooks.showStatus, QString(), QString()); };

    // A call that waits for the server keeps it: probing or reconnecting now
    // would break it and report a healthy server as unreachable.
    if (m_connection.closing())
        return false;
    if (m_connection.clientBusy()) {
        call(hooks.lg, Messages::GM(59));
        m_connection.refuseWhileBusy(true);
        return false;
    }

    // 1, 2: reachable, or the text offered in an editor; server steps then report
    const bool reachable = m_connection.isFtpConnect3();
    if (m_connection.closing())
        return false; // the window closed the connection while it was checked
    if (!reachable)
        offlineFallback();
    else if (!m_connection.SessionSelected(true, true, true))
        return false;

    // 3, 4: something to upload
    if (!m_editor.ActFileisReal(referencedName, true) || m_editor.currentDocument().isEmpty())
        return false;
    const int page = hooks.activePage ? hooks.activePage() : ViewPage::Info;
    const QString docAddress = m_files.selectedRow() >= 0 ? m_editor.currentDocument() : QString();
    QString text;
    std::optional<VisualDocument::Save> visualSave;
    if (document) {
        if (page == ViewPage::Visual) {
            if (m_editor.visualFailed()) {
                // an error page is not the document: nothing of it goes to the server
                m_reporter.ShowM(kError, m_editor.visualRefusal());
                return false;
            }
            if (!m_editor.visualSource().refusal.isEmpty()) {
                // a file that cannot be edited as text is never written over
                m_reporter.ShowM(kError, m_editor.visualSource().refusal);
                return false;
            }
            if (!fromSourcePane) {
                const QString location = m_editor.visual().locationAddress();
                if (location.isEmpty() || !location.contains(u'.') || docAddress.isEmpty())
                    return false;
                visualSave = m_editor.visualUpload(docAddress);
                if (!visualSave)
                    return false;
            }
            text = visualSave ? visualSave->text : documentText(fromSourcePane);
            if (text.isEmpty()) {
                m_reporter.ShowM(QStringLiteral("i"), Messages::GM(12));
                return false;
            }
            const QString location = m_editor.visual().locationAddress();
            if (location.isEmpty() || !location.contains(u'.') || docAddress.isEmpty())
                return false;
        } else if (page == ViewPage::Code) {
            if (m_editor.codeDocumentAddress().isEmpty())
                return false;
            text = m_editor.codeView().text();
        } else {
            return false;
        }
    }
    // What the editor held when the upload began; keys typed while it runs
    // are not on the server and keep the document modified (a visual save
    // keeps the digest of the page it read).
    const QString editorText = text;

    // 5: where it goes
    const QString folderText = AddressMap::uploadFolder(docAddress);
    const QString serverFolder = m_store.FTPPar(SessionCol::RootFolder) + folderText;
    const QString target = document ? AddressMap::split(docAddress).fileName : referencedName;
    if (target.isEmpty())
        return false;

    // 6, 7
    if (m_connection.ftpBusy()) {
        call(hooks.lg, Messages::GM(59));
        return false;
    }
    if (m_store.currentSession().isEmpty()) {
        m_connection.SessionSelected(true, false, false);
        return false;
    }

    // 8, 9
    const QString testName = testFileName();
    // The test file is written and deleted in the program directory and
    // stored under its name on the server: never a path, never our own file.
    if (!isUsableTestFileName(testName, m_programDir, m_options.ownFileNames())) {
        m_reporter.ShowM(kError, Messages::GM(MsgNo::TestFileRefused, {testName}));
        return false;
    }
    // Uploaded straight onto the page, a failure would leave it half written.
    if (FtpClient::sameRemoteName(testName, target)) {
        m_reporter.ShowM(kError, Messages::GM(MsgNo::TestFileIsPage, {testName}));
        return false;
    }
    QString localFile = m_programDir + FileNameValidate(testName);
    if (document)
        call(hooks.showLog);
    m_connection.setExpectedBytes(0);
    const QString host = m_store.FTPPar(SessionCol::Host);
    const QString user = m_store.FTPPar(SessionCol::User);
    const QString port = m_store.FTPPar(SessionCol::Port);
    call(hooks.showStatus, QString(),
         Messages::GM(8, {QStringLiteral("Host=") + host + QStringLiteral(", User=") + user
                          + QStringLiteral(", Port=") + port})
             + QStringLiteral("..."));

    FtpClient &ftp = m_connection.ftp();
    const auto enterFolder = [&]() -> bool {
        // a password typed at connection time stays with the session for this run (memory only)
        m_store.FTPPar(SessionCol::Password, true, ftp.password());
        if (serverFolder.isEmpty())
            return true;
        try {
            ftp.changeDir(serverFolder);
            return true;
        } catch (const FtpError &e) {
            errorReport(e.shown());
            hide();
            return false;
        }
    };

    QString uploadAddress = docAddress;
    QByteArray uploadedBytes;
    if (document) {
        // 10
        call(hooks.lg,
             Messages::GM(8, {host + QStringLiteral(", User=") + user + QStringLiteral(", Timeout=")
                              + m_store.FTPPar(SessionCol::TimeOut) + QStringLiteral(", Port=") + port}));
        if (!enterFolder())
            return false;
        call(hooks.processEvents);
        call(hooks.lg, Messages::GM(9));

        // The file's own charset, BOM and line ends; in HTML a character the
        // charset cannot carry travels as a reference, in other text it stops
        // the save with the character and its line.
        const bool visual = page != ViewPage::Code;
        const TextFormat format = visual ? m_editor.visualFormat() : m_editor.codeFormat();
        const bool mixed = visual ? m_editor.visualMixedLineEnds() : m_editor.codeMixedLineEnds();
        if (visual && !m_editor.visualSource().refusal.isEmpty()) {
            m_reporter.ShowM(kError, m_editor.visualSource().refusal);
            hide();
            return false;
        }
        // a visual save brings its bytes: the page's source with the edits
        // written in, its line ends as they are
        EncodedText encoded;
        if (visualSave)
            encoded.bytes = visualSave->bytes;
        else
            encoded = encodeServerFile(restoreLineEnds(text, format, !mixed), format, visual);
        if (!encoded.error.isEmpty()) {
            m_reporter.ShowM(kError, encoded.error);
            hide();
            return false;
        }
        m_connection.setExpectedBytes(encoded.bytes.size());
        uploadedBytes = encoded.bytes;
        if (!saveTransferBytes(encoded.bytes, localFile, m_reporter)) {
            hide();
            return false;
        }
        call(hooks.lg, QFileInfo(localFile).fileName() + QStringLiteral(" >> ") + docAddress);
        call(hooks.showStatus, Messages::GM(27, {docAddress}), QString());
    } else {
        // 11
        if (!enterFolder())
            return false;
        call(hooks.processEvents);
        localFile = m_programDir + referencedName;
        uploadAddress = referencedName;
        m_connection.setExpectedBytes(QFileInfo(localFile).size());
    }

    // 12, 13
    if (!folderText.isEmpty())
        call(hooks.lg, Messages::GM(11, {folderText}));
    call(hooks.showStatus, QString(), Messages::GM(41) + u' ' + Messages::GM(57));
    try {
        ftp.refreshListing();
    } catch (const FtpError &e) {
        errorReport(e.shown());
        finalSteps(document);
        return false;
    }

    // 14: a referenced file that is there already
    UploadConflict decision;
    decision.kind = UploadConflict::Replace;
    if (!document && m_options.OKB(Opt::CheckExistsOnServer)) {
        QStringList lines;
        try {
            lines = ftp.list(referencedName, true);
        } catch (const FtpError &e) {
            errorReport(e.shown());
        }
        if (!lines.isEmpty()) {
            // the file found lies in the document's folder, not at the web root
            const QString folder = AddressMap::split(docAddress).folder;
            const QString serverWeb
                = AddressMap::webAddress(m_store.FTPPar(SessionCol::WebBase),
                                         folder.isEmpty() ? referencedName : folder + u'/' + referencedName);
            decision = hooks.conflict ? hooks.conflict(serverWeb, localFile) : UploadConflict{};
            if (decision.kind == UploadConflict::Keep) {
                hide();
                return true;
            }
            if (decision.kind == UploadConflict::Cancel) {
                hide();
                return false;
            }
        }
    }

    // 15, 16
    call(hooks.showStatus, Messages::GM(27, {uploadAddress}), QString());
    bool result = false;
    const TransferType typeBefore = ftp.transferType();
    const auto restoreType = [&] {
        try {
            ftp.setTransferType(typeBefore);
        } catch (const FtpError &) {
        }
    };
    try {
        // The server's copy, read once: compared with what the document was
        // opened from, so a change made there meanwhile is never overwritten
        // unasked, and handed to the backup.
        std::optional<QByteArray> serverCopy;
        if (document && m_editor.checksServerCopy()) {
            ftp.setTransferType(ftBinary);
            try {
                serverCopy = ftp.get(target);
            } catch (const FtpError &e) {
                // Only a file that is surely not there has nothing of anyone's to
                // lose; a copy that could not be read (too large, a dropped
                // connection, a transient refusal) stops the save.
                if (!surelyAbsent(ftp, target, e)) {
                    hide();
                    restoreType();
                    errorReport(Messages::GM(170) + u' ' + e.shown());
                    finalSteps(document);
                    return false;
                }
            }
        }
        if (serverCopy && !m_editor.serverCopyUnchanged(*serverCopy)) {
            const UploadConflict c
                = hooks.serverCopyChanged ? hooks.serverCopyChanged(
                      *serverCopy, uploadedBytes, page == ViewPage::Visual,
                      AddressMap::webAddress(m_store.FTPPar(SessionCol::WebBase), docAddress),
                      m_editor.openedKnown())
                                          : UploadConflict{};
            if (c.kind != UploadConflict::Replace) {
                hide();
                restoreType();
                if (c.kind == UploadConflict::Keep) {
                    call(hooks.lg, Messages::GM(15));
                    m_editor.takeServerCopy(*serverCopy);
                    result = true;
                }
                finalSteps(document);
                return result;
            }
            decision.backupWanted = c.backupWanted;
            decision.openBackupFolder = c.openBackupFolder;
        }
        if (m_options.OKI(Opt::BackUpMode) == 1 || decision.backupWanted) {
            if (hooks.backUp
                && !hooks.backUp(target, docAddress.isEmpty() ? referencedName : docAddress,
                                 serverCopy ? &*serverCopy : nullptr)) {
                hide();
                restoreType();
                return false;
            }
        }
        if (decision.openBackupFolder)
            call(hooks.openBackupFolder, docAddress.isEmpty() ? referencedName : docAddress);
        ftp.setTransferType(ftBinary);
        // Renaming over the target keeps the old file until the new one has
        // its name, and the page is never left missing. A failed upload or
        // rename is an error, and what reached the test file name is deleted
        // again: the edit stays in the editor, unsaved.
        ftp.putRenamed(localFile, testName, target);
        call(hooks.lg, Messages::GM(6, {target}));
        result = true;
        hide();
        if (document) {
            m_editor.setOpenedBytes(uploadedBytes);
            if (page == ViewPage::Visual) {
                if (visualSave) {
                    m_editor.visualUploaded(*visualSave);
                } else {
                    if (fromSourcePane)
                        m_editor.sourcePaneUploaded(uploadedBytes);
                    // from the source pane the page itself was not uploaded; the refresh that follows reloads
                    // it
                    m_editor.visualSavedAsShown();
                }
            } else {
                m_editor.setSavedSource(editorText);
                if (m_editor.codeView().text() == editorText)
                    m_editor.codeView().setModified(false);
            }
        }
    } catch (const FtpError &e) {
        errorReport(e.shown());
    }
    restoreType();
    finalSteps(document);
    return result;
}

} // namespace xet
