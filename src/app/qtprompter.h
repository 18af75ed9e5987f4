/*
 * Implements the Prompter interface with Qt dialogs, keeping nothing between calls but the widget
 * they open over.
 */
#pragma once
// The real boxes and pickers, with the program's Hungarian button captions.
#include "core/prompter.h"

class QWidget;

namespace xet {

class QtPrompter : public Prompter
{
public:
    // With a null parent the dialogs open as independent top-level windows.
    explicit QtPrompter(QWidget *parent = nullptr) : m_parent(parent) {}
    // Only stores the pointer, so it takes effect from the next dialog on.
    void setParent(QWidget *parent) { m_parent = parent; }

    void message(BoxKind kind, const QString &title, const QString &text) override;
    bool confirm(const QString &title, const QString &text) override;
    bool confirmDetails(const QString &title, const QString &text, const QString &details) override;
    // Unlike confirm, this keeps No and Cancel apart.
    Answer question(const QString &title, const QString &text) override;
    // An empty optional means cancelled, not an empty entry.
    std::optional<QString> input(const QString &title, const QString &prompt, const QString &value,
                                 bool secret) override;
    std::optional<QString> openFile(const QString &title, const QString &dir, const QString &filter) override;
    QStringList openFiles(const QString &title, const QString &dir, const QString &filter) override;
    std::optional<QString> saveFile(const QString &title, const QString &dir, const QString &filter) override;
    std::optional<QString> folder(const QString &title, const QString &dir) override;
    std::optional<QString> colour(const QString &title, const QString &initial) override;

private:
    // Borrowed, not owned: the widget must stay alive while dialogs are opened over it, or be
    // replaced through setParent first.
    QWidget *m_parent;
};

} // namespace xet
