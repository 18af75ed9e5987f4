#include "upload/tempregister.h"

#include "core/messages.h"
#include "core/reporter.h"

#include <QFile>
#include <QFileInfo>

namespace xet {

TempRegister::TempRegister(const QString &programDir, Reporter &reporter)
    : m_programDir(programDir), m_reporter(reporter)
{
}

void TempRegister::Tmp(const QString &name, bool deleteAll)
{
    if (!deleteAll) {
        // only plain names: a path would let the close step delete
        // something outside the program's own folder
        if (name.isEmpty() || name == u'.' || name == QLatin1String("..") || name.contains(u'/')
            || name.contains(u'\\'))
            return;
        if (!m_names.contains(name))
            m_names.append(name);
        return;
    }
    bool leftOver = false;
    for (const QString &n : std::as_const(m_names)) {
        const QString path = m_programDir + n;
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            continue; // already gone
        if (!QFile::remove(path))
            leftOver = true;
    }
    if (leftOver)
        m_reporter.ShowM(QStringLiteral("e"), Messages::GM(22, {CRLF + m_programDir + CRLF}));
}

} // namespace xet
