/*
 * Gives a plain dialog its object name and window title.
 */
#include "app/placeholderwindows.h"

namespace xet {

NamedDialog::NamedDialog(const QString &name, const QString &title, QWidget *parent) : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(title);
}

} // namespace xet
