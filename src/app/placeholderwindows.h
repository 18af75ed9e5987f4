#pragma once
// Windows created once at start whose content arrives with their own
// subsystems; until then they are empty, named dialogs.
#include <QDialog>

namespace xet {

class NamedDialog : public QDialog
{
    Q_OBJECT
public:
    NamedDialog(const QString &name, const QString &title, QWidget *parent);
};

} // namespace xet
