#pragma once
// A fresh program directory for one test: sets XETROVAN_HOME while it lives.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace xet::test {

class TempProgramDir
{
public:
    TempProgramDir();
    ~TempProgramDir();
    TempProgramDir(const TempProgramDir &) = delete;
    TempProgramDir &operator=(const TempProgramDir &) = delete;

    // Absolute, with a trailing '/'.
    QString path() const;
    QString file(const QString &name) const { return path() + name; }
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;
    bool exists(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome;
};

} // namespace xet::test
