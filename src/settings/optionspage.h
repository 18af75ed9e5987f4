#pragma once
// The options page (page 7 of the multi-page dialog): categories on the
// left, one page of controls each, bound to the option rows by name.
#include <QObject>
#include <functional>

class QLabel;
class QListWidget;
class QStackedWidget;
class QWidget;

namespace xet {

class OptionTable;
class Reporter;
class TfrmInput;

class OptionsPage : public QObject
{
    Q_OBJECT
public:
    OptionsPage(TfrmInput &dialog, OptionTable &options, Reporter &reporter);

    // Word wrap and left margin take effect at once after OK.
    std::function<void(bool wordWrap, bool leftMargin)> applyCodeEditor;

    // store false, tag 0: fill from the table; store false, tag: defaults of
    // that page; store true: into the table (false when a number is invalid).
    bool SetGetOptions(bool store, int tag);
    void lstopt1Click();
    // The main window's "Beállítások": fill, then open the dialog.
    void mi_optionsExecute(const QString &title);
    int shownTag() const;

private:
    QWidget *pageForTag(int tag) const;

    TfrmInput &m_dialog;
    OptionTable &m_options;
    Reporter &m_reporter;
    QWidget *m_root;
    QListWidget *m_list;
    QStackedWidget *m_pages;
    QLabel *m_title;
};

} // namespace xet
