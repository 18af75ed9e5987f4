#pragma once
// The search page (page 8 of the multi-page dialog) and the search in the
// code editor that it drives; F3 and Ctrl+F3 repeat it.
#include <QObject>
#include <functional>

class QCheckBox;
class QComboBox;
class QsciScintilla;

namespace xet {

class Reporter;
class TfrmInput;

struct SearchOptions
{
    bool backwards = false;
    bool matchCase = false;
    bool fromCaret = true;
    bool selectedOnly = false;
    bool wholeWord = false;
    bool regex = false;
    bool replaceAll = false;
};

class SearchPage : public QObject
{
    Q_OBJECT
public:
    SearchPage(TfrmInput &dialog, QsciScintilla &editor, Reporter &reporter);

    // The search page, 400 x 270, "Keresés".
    void ShowSearch(const QString &caption);
    // One search; message 102 when nothing is found. True when found.
    bool DoSearchReplaceText(const QString &search, const QString &replace, bool backwards);
    // Replaces the match at (or after) the selection's start, or every match
    // of the range when `all` (one undo step); message 102 when none.
    bool ReplaceText(const QString &search, const QString &replacement, bool all);
    // F3 / Ctrl+F3, only for a loaded code document.
    void mi_searchnextExecute(bool previous, bool codeViewWithDocument, const QString &caption);

    SearchOptions options() const;
    QString searchText() const;

private:
    struct Scope;
    bool patternValid(const QString &search);
    void prepare();
    void finished();

    TfrmInput &m_dialog;
    QsciScintilla &m_editor;
    Reporter &m_reporter;
    QComboBox *m_search;
    QComboBox *m_replace;
    QCheckBox *m_chk[7];
    // a selection that filled the search text is searched from its start once
    bool m_fromSelectionStart = false;
};

} // namespace xet
