#pragma once
// Copies the program made in its own folder for one run, deleted at close.
#include <QString>
#include <QStringList>

namespace xet {

class Reporter;

class TempRegister
{
public:
    TempRegister(const QString &programDir, Reporter &reporter);

    // deleteAll false: remember `name` (a plain file name in the program
    // directory) once. deleteAll true: delete every remembered file; one
    // that is still there afterwards is reported with message 22.
    void Tmp(const QString &name, bool deleteAll);

    QStringList names() const { return m_names; }

private:
    QString m_programDir;
    Reporter &m_reporter;
    QStringList m_names;
};

} // namespace xet
