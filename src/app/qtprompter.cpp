/*
 * Asks the user through Qt's modal dialogs and turns the outcome into plain values. Each call
 * makes its own dialog over the current parent and blocks until it is closed, while other events
 * still run. A dismissed dialog comes back as No, Cancel, an empty optional or an empty list,
 * depending on the method.
 */
#include "app/qtprompter.h"
#include "core/reporter.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace xet {

void QtPrompter::message(BoxKind kind, const QString &title, const QString &text)
{
    // Any kind other than Information and Warning gets the Critical icon.
    const QMessageBox::Icon icon = kind == BoxKind::Information ? QMessageBox::Information
                                   : kind == BoxKind::Warning   ? QMessageBox::Warning
                                                                : QMessageBox::Critical;
    // No standard buttons are requested, because the button added below carries the program's own
    // caption.
    QMessageBox box(icon, title, text, QMessageBox::NoButton, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.addButton(ButtonCaption::Ok, QMessageBox::AcceptRole);
    box.exec();
}

bool QtPrompter::confirm(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, m_parent);
    // texts carry file names, server replies and page code: never markup
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(ButtonCaption::Yes, QMessageBox::YesRole);
    QPushButton *no = box.addButton(ButtonCaption::No, QMessageBox::NoRole);
    // Escape or closing the box counts as No.
    box.setEscapeButton(no);
    box.exec();
    // The clicked button is compared, since the return value of exec() is opaque for custom
    // buttons.
    return box.clickedButton() == yes;
}

bool QtPrompter::confirmDetails(const QString &title, const QString &text, const QString &details)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, m_parent);
    // texts carry file names, server replies and page code: never markup
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(ButtonCaption::Yes, QMessageBox::YesRole);
    QPushButton *no = box.addButton(ButtonCaption::No, QMessageBox::NoRole);
    box.setEscapeButton(no);
    // Qt adds a button that unfolds these details; pressing it does not close the box.
    box.setDetailedText(details);
    box.exec();
    return box.clickedButton() == yes;
}

Answer QtPrompter::question(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, m_parent);
    // texts carry file names, server replies and page code: never markup
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(ButtonCaption::Yes, QMessageBox::YesRole);
    QPushButton *no = box.addButton(ButtonCaption::No, QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(ButtonCaption::Cancel, QMessageBox::RejectRole);
    // Dismissing the box means Cancel here, so it is never taken for a No.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    if (box.clickedButton() == no)
        return Answer::No;
    // Anything but a click on Yes or No ends up here.
    return Answer::Cancel;
}

std::optional<QString> QtPrompter::input(const QString &title, const QString &prompt, const QString &value,
                                         bool secret)
{
    QInputDialog dlg(m_parent);
    dlg.setWindowTitle(title);
    // the prompt may name a server's file: never markup, and its "&" is no
    // shortcut of the label (which has the field as its buddy)
    dlg.setLabelText(QString(prompt).replace(u'&', QStringLiteral("&&")));
    // The dialog offers no access to its label, so it is looked up as a child; this comes after
    // setLabelText, because the dialog makes its widgets only when needed.
    if (QLabel *label = dlg.findChild<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    dlg.setTextValue(value);
    // A secret is masked on screen but returned as ordinary text.
    dlg.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setOkButtonText(ButtonCaption::Ok);
    dlg.setCancelButtonText(ButtonCaption::Cancel);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    // An accepted empty field returns an empty string, which callers can tell from the nullopt of
    // a cancelled dialog.
    return dlg.textValue();
}

std::optional<QString> QtPrompter::openFile(const QString &title, const QString &dir, const QString &filter)
{
    const QString p = QFileDialog::getOpenFileName(m_parent, title, dir, filter);
    // Qt reports a cancelled picker as an empty path; saveFile and folder translate it the same
    // way.
    return p.isEmpty() ? std::nullopt : std::optional<QString>(p);
}

QStringList QtPrompter::openFiles(const QString &title, const QString &dir, const QString &filter)
{
    // An empty list already means cancelled, so no optional is needed.
    return QFileDialog::getOpenFileNames(m_parent, title, dir, filter);
}

std::optional<QString> QtPrompter::saveFile(const QString &title, const QString &dir, const QString &filter)
{
    // Qt's picker itself asks before an existing file is chosen for overwriting.
    const QString p = QFileDialog::getSaveFileName(m_parent, title, dir, filter);
    return p.isEmpty() ? std::nullopt : std::optional<QString>(p);
}

std::optional<QString> QtPrompter::folder(const QString &title, const QString &dir)
{
    const QString p = QFileDialog::getExistingDirectory(m_parent, title, dir);
    return p.isEmpty() ? std::nullopt : std::optional<QString>(p);
}

std::optional<QString> QtPrompter::colour(const QString &title, const QString &initial)
{
    const QColor c = QColorDialog::getColor(QColor::fromString(initial), m_parent, title);
    // Cancelling yields an invalid colour.
    if (!c.isValid())
        return std::nullopt;
    // Alpha is dropped and the digits are upper case: an initial "red" accepted unchanged returns
    // "#FF0000".
    return c.name(QColor::HexRgb).toUpper();
}

} // namespace xet
