/*
 * Points XETROVAN_HOME at a temporary folder for the object's lifetime and offers small file
 * helpers inside it. Create it before the tested code looks up its directory.
 */
#include "support/tempprogramdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace xet::test {

// The old value is saved before the body replaces it; m_hadHome tells "unset" from "set but empty"
// for the destructor.
TempProgramDir::TempProgramDir()
    : m_oldHome(qgetenv("XETROVAN_HOME")), m_hadHome(qEnvironmentVariableIsSet("XETROVAN_HOME"))
{
    qputenv("XETROVAN_HOME", QFile::encodeName(m_dir.path()));
}

TempProgramDir::~TempProgramDir()
{
    if (m_hadHome)
        qputenv("XETROVAN_HOME", m_oldHome);
    else
        qunsetenv("XETROVAN_HOME");
}

QString TempProgramDir::path() const
{
    return m_dir.path() + u'/';
}

void TempProgramDir::write(const QString &name, const QByteArray &bytes) const
{
    const QString p = file(name);
    // Lets a name such as "a/b.ini" work without creating "a" beforehand.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TempProgramDir::read(const QString &name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TempProgramDir::exists(const QString &name) const
{
    return QFileInfo::exists(file(name));
}

} // namespace xet::test
