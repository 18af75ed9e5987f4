/*
 * Builds the search page's widgets and runs searches and replacements in the code editor. The
 * dialog's hooks drive it: prepare fills the search text from the editor, finished starts a
 * search, and the third button replaces without closing. Each run takes a fresh Scope of the
 * editor's text and selection, fills its request from the checkboxes and hands it to the functions
 * of textsearch. Those count in UTF-16 characters while the editor counts in UTF-8 bytes, so
 * positions are converted on the way in and out. m_fromSelectionStart links prepare to the next
 * search or replacement, which clears it.
 */
#include "search/searchpage.h"

#include "core/messages.h"
#include "core/reporter.h"
#include "dialog/frminput.h"
#include "platform/textcodec.h"
#include "search/textsearch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace xet {

// The dialog becomes the QObject parent and so deletes this object; the hooks set below capture
// this.
SearchPage::SearchPage(TfrmInput &dialog, QsciScintilla &editor, Reporter &reporter)
    : QObject(&dialog), m_dialog(dialog), m_editor(editor), m_reporter(reporter)
{
    QWidget *page = dialog.page(DialogPage::Search);
    auto *v = new QVBoxLayout(page);
    auto *grid = new QGridLayout;
    const struct
    {
        const char *label, *labelName, *boxName;
    } fields[] = {{"Keresett szöveg", "lbl_search1", "lstsearch1"},
                  {"Amire cseréljük", "lbl_search2", "lstsearch2"}};
    QComboBox *boxes[2];
    for (int i = 0; i < 2; ++i) {
        auto *l = new QLabel(QString::fromUtf8(fields[i].label), page);
        l->setObjectName(QString::fromLatin1(fields[i].labelName));
        boxes[i] = new QComboBox(page);
        boxes[i]->setObjectName(QString::fromLatin1(fields[i].boxName));
        boxes[i]->setEditable(true);
        // Typed text stays in the edit field and is not added to the drop-down list on Enter.
        boxes[i]->setInsertPolicy(QComboBox::NoInsert);
        l->setBuddy(boxes[i]);
        grid->addWidget(l, i, 0);
        grid->addWidget(boxes[i], i, 1);
    }
    m_search = boxes[0];
    m_replace = boxes[1];
    v->addLayout(grid);
    auto *grp = new QGroupBox(QStringLiteral("Beállítások"), page);
    grp->setObjectName(QStringLiteral("grp_search1"));
    auto *g = new QVBoxLayout(grp);
    // The order matters: options() and prepare() address these checkboxes by index, so a caption
    // moved here has to move there too.
    const char *captions[] = {"Keresés visszafele",
                              "Kis és nagybetűk eltérőek",
                              "Keresés a kurzor pozíciójától (különben a fájl elejétől)",
                              "Keresés csak a kijelölt szövegben",
                              "Csak egész szavak keresése",
                              "Reguláris kifejezés keresése",
                              "Cserénél az összes előfordulás"};
    for (int i = 0; i < 7; ++i) {
        m_chk[i] = new QCheckBox(QString::fromUtf8(captions[i]), grp);
        m_chk[i]->setObjectName(QStringLiteral("chk_search%1").arg(i + 1));
        g->addWidget(m_chk[i]);
    }
    // Matches the default of SearchOptions::fromCaret; the other boxes start unticked, like the
    // other defaults.
    m_chk[2]->setChecked(true);
    v->addWidget(grp);
    v->addStretch(1);

    auto &hooks = dialog.hooks(DialogPage::Search);
    hooks.prepare = [this] { prepare(); };
    hooks.finished = [this] { finished(); };
    // "Cserél" replaces at once; the page stays open for more.
    hooks.third = [this] {
        if (!searchText().isEmpty())
            ReplaceText(searchText(), m_replace->currentText(), m_chk[6]->isChecked());
    };
}

// Read anew from the checkboxes on each call, so a repeated search follows the page's present
// state.
SearchOptions SearchPage::options() const
{
    SearchOptions o;
    o.backwards = m_chk[0]->isChecked();
    o.matchCase = m_chk[1]->isChecked();
    o.fromCaret = m_chk[2]->isChecked();
    o.selectedOnly = m_chk[3]->isChecked();
    o.wholeWord = m_chk[4]->isChecked();
    o.regex = m_chk[5]->isChecked();
    o.replaceAll = m_chk[6]->isChecked();
    return o;
}

QString SearchPage::searchText() const
{
    return m_search->currentText();
}

// A selection within one line becomes the search text and the search is limited to it. Without a
// selection, or with one over several lines, the word at the caret is offered instead and the
// selection option is switched off.
void SearchPage::prepare()
{
    int l0, i0, l1, i1;
    m_editor.getSelection(&l0, &i0, &l1, &i1);
    if (m_editor.hasSelectedText() && l0 == l1) {
        m_search->setEditText(m_editor.selectedText());
        m_chk[3]->setEnabled(true);
        m_chk[3]->setChecked(true);
        // The selection is itself a match for its own text. Starting behind it, as a search from
        // the caret does, would miss it, so the next search starts at the edge of its range.
        m_fromSelectionStart = true;
    } else {
        int line, index;
        m_editor.getCursorPosition(&line, &index);
        m_search->setEditText(m_editor.wordAtLineIndex(line, index));
        m_chk[3]->setChecked(false);
        m_chk[3]->setEnabled(false);
        m_fromSelectionStart = false;
    }
}

// A page closed without confirmation or the replace flag starts nothing. The false adds no
// direction of its own, so the checkbox alone decides it.
void SearchPage::finished()
{
    if ((m_dialog.Confirmed() || m_dialog.ReplaceFlag()) && !searchText().isEmpty())
        DoSearchReplaceText(searchText(), searchText(), false);
}

void SearchPage::ShowSearch(const QString &caption)
{
    m_dialog.OpenWiz(DialogPage::Search, 400, 270, caption);
}

// The editor's text as characters, the selection, and the request the
// page's options make of them. Positions in the editor are UTF-8 bytes.
struct SearchPage::Scope
{
    QByteArray bytes;
    QString text;
    qsizetype selStart = 0, selEnd = 0;
    TextSearchRequest r;

    explicit Scope(QsciScintilla &editor)
    {
        const long length = editor.SendScintilla(QsciScintilla::SCI_GETLENGTH);
        bytes = editor.bytes(0, int(length));
        // Keeps exactly the document's length, so that nothing behind the text is decoded as part
        // of it.
        bytes.truncate(length);
        // a U+FEFF at the start is a character here too (fromUtf8 drops it)
        text = utf8Text(bytes);
        // The anchor lies behind the caret when the selection was made backwards; qMin and qMax
        // put the two in text order.
        const long anchor = editor.SendScintilla(QsciScintilla::SCI_GETANCHOR);
        const long caret = editor.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
        selStart = toChar(qMin(anchor, caret));
        selEnd = toChar(qMax(anchor, caret));
    }
    // Decodes the bytes before pos and counts the characters: in "éa" byte position 3 is character
    // 2, as "é" takes two bytes. The cost grows with the position, so long lists of matches are
    // converted differently in ReplaceText.
    qsizetype toChar(long pos) const { return utf8Text(QByteArrayView(bytes).first(pos)).size(); }
    long toByte(qsizetype ch) const { return long(QStringView(text).left(ch).toUtf8().size()); }
};

// Reports a bad expression itself, so callers just return. Plain text needs no check because
// searchPattern escapes it.
bool SearchPage::patternValid(const QString &search)
{
    if (!options().regex)
        return true;
    TextSearchRequest r;
    r.needle = search;
    r.regex = true;
    QString error;
    if (searchPattern(r, &error).isValid())
        return true;
    // The engine's own words for what is wrong with the expression.
    m_reporter.ShowM(QStringLiteral("e"), Messages::GM(0) + CRLF + CRLF + search + CRLF + error);
    return false;
}

bool SearchPage::DoSearchReplaceText(const QString &search, const QString &replace, bool backwardsFlag)
{
    Q_UNUSED(replace); // searching only; ReplaceText replaces
    if (!patternValid(search))
        return false;
    const SearchOptions o = options();
    Scope sc(m_editor);
    // With nothing selected the option has no effect and the whole text is searched.
    const bool inSelection = o.selectedOnly && sc.selEnd > sc.selStart;

    TextSearchRequest &r = sc.r;
    r.needle = search;
    // Either the checkbox or the caller's flag turns the search backwards; neither cancels the
    // other.
    r.backwards = o.backwards || backwardsFlag;
    r.matchCase = o.matchCase;
    r.wholeWord = o.wholeWord;
    r.regex = o.regex;
    r.low = inSelection ? sc.selStart : 0;
    r.high = inSelection ? sc.selEnd : sc.text.size();
    // From the caret, the search leaves out the present selection, so a repeat moves on. With a
    // match selected at 10 to 13, a forward search starts at 13 and a backward one accepts matches
    // ending at 10 or earlier. qBound keeps the start within the range.
    const bool fromEdge = !o.fromCaret || m_fromSelectionStart;
    if (!r.backwards)
        r.from = fromEdge ? r.low : qBound(r.low, sc.selEnd, r.high);
    else
        r.from = fromEdge ? r.high : qBound(r.low, sc.selStart, r.high);
    // Cleared whether or not something is found, so the edge start applies to one search.
    m_fromSelectionStart = false;

    const TextMatch m = findText(sc.text, r);
    if (!m.found()) {
        m_reporter.ShowM(QStringLiteral("i"), Messages::GM(102));
        return false;
    }
    const long s = sc.toByte(m.start), e = sc.toByte(m.start + m.length);
    // The second position is the caret. It is put at the front of the match when searching
    // backwards.
    if (r.backwards)
        m_editor.SendScintilla(QsciScintilla::SCI_SETSEL, e, s);
    else
        m_editor.SendScintilla(QsciScintilla::SCI_SETSEL, s, e);
    m_editor.SendScintilla(QsciScintilla::SCI_SCROLLCARET);
    return true;
}

bool SearchPage::ReplaceText(const QString &search, const QString &replacement, bool all)
{
    if (search.isEmpty() || !patternValid(search))
        return false;
    const SearchOptions o = options();
    Scope sc(m_editor);
    const bool inSelection = o.selectedOnly && sc.selEnd > sc.selStart;
    TextSearchRequest &r = sc.r;
    r.needle = search;
    // Direction has no meaning when all matches are replaced, so the request then runs forwards.
    r.backwards = o.backwards && !all;
    r.matchCase = o.matchCase;
    r.wholeWord = o.wholeWord;
    r.regex = o.regex;
    r.low = inSelection ? sc.selStart : 0;
    r.high = inSelection ? sc.selEnd : sc.text.size();
    // A selected match is the one replaced: the search starts at its start.
    if (!r.backwards)
        r.from = o.fromCaret || inSelection ? qBound(r.low, sc.selStart, r.high) : r.low;
    else
        r.from = o.fromCaret || inSelection ? qBound(r.low, sc.selEnd, r.high) : r.high;
    m_fromSelectionStart = false;

    // Replaces a byte range through the editor's target, which leaves the selection to the caller,
    // and returns the length of the new text in bytes.
    const auto put = [&](long s, long e, const QString &with) {
        const QByteArray utf8 = with.toUtf8();
        m_editor.SendScintilla(QsciScintilla::SCI_SETTARGETRANGE, s, e);
        m_editor.SendScintilla(QsciScintilla::SCI_REPLACETARGET, long(utf8.size()), utf8.constData());
        return long(utf8.size());
    };
    if (!all) {
        std::optional<TextReplacement> one = replacementAt(sc.text, r, replacement);
        // A selection that is not itself the match (the text just written,
        // say) is stepped over, so that no place is replaced twice.
        if (one && sc.selEnd > sc.selStart
            && !(one->start == sc.selStart && one->start + one->length == sc.selEnd) && !r.backwards
            && !inSelection) {
            // After "foo" became "foobar", the new text is selected at 0 to 6 and "foo" is found
            // in it again at 0 to 3. That is not the whole selection, so the search restarts at 6.
            r.from = qBound(r.low, sc.selEnd, r.high);
            one = replacementAt(sc.text, r, replacement);
        }
        if (!one) {
            m_reporter.ShowM(QStringLiteral("i"), Messages::GM(102));
            return false;
        }
        const long s = sc.toByte(one->start), e = sc.toByte(one->start + one->length);
        m_editor.beginUndoAction();
        const long n = put(s, e, one->text);
        m_editor.endUndoAction();
        // Selects the new text, which the next call recognises by this selection and steps over.
        m_editor.SendScintilla(QsciScintilla::SCI_SETSEL, s, s + n);
        m_editor.SendScintilla(QsciScintilla::SCI_SCROLLCARET);
        return true;
    }
    // replacementsIn ignores r.from, so the starting point has to be passed as the lower limit.
    if (!inSelection)
        r.low = o.fromCaret ? r.from : 0;
    QString engineError;
    const QList<TextReplacement> list = replacementsIn(sc.text, r, replacement, &engineError);
    // The engine gave up partway. The text is still untouched, because the list is complete before
    // the first replacement is made.
    if (!engineError.isEmpty()) {
        m_reporter.ShowM(QStringLiteral("e"), engineError);
        return false;
    }
    if (list.isEmpty()) {
        m_reporter.ShowM(QStringLiteral("i"), Messages::GM(102));
        return false;
    }
    // Byte positions in one pass; replaced from the last, so the earlier
    // ones stay where they were.
    QList<std::pair<long, long>> at;
    at.reserve(list.size());
    qsizetype ch = 0;
    long byte = 0;
    // Relies on the matches being in ascending order without overlap. Each round encodes just the
    // gap since the last match and the match itself: in "é-é-" the hyphens at characters 1 and 3
    // get the byte ranges 2 to 3 and 5 to 6.
    for (const TextReplacement &t : list) {
        byte += long(QStringView(sc.text).mid(ch, t.start - ch).toUtf8().size());
        const long end = byte + long(QStringView(sc.text).mid(t.start, t.length).toUtf8().size());
        at.append({byte, end});
        ch = t.start + t.length;
        byte = end;
    }
    m_editor.beginUndoAction();
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        put(at[i].first, at[i].second, list[i].text);
    m_editor.endUndoAction();
    // The first match's start is still right, since all changes were made at or behind it.
    m_editor.SendScintilla(QsciScintilla::SCI_SETEMPTYSELECTION, at.first().first);
    m_editor.SendScintilla(QsciScintilla::SCI_SCROLLCARET);
    return true;
}

// With no search text yet, the page is opened instead of searching; the search then follows from
// finished().
void SearchPage::mi_searchnextExecute(bool previous, bool codeViewWithDocument, const QString &caption)
{
    if (!codeViewWithDocument)
        return;
    if (searchText().isEmpty()) {
        ShowSearch(caption);
        return;
    }
    DoSearchReplaceText(searchText(), searchText(), previous);
}

} // namespace xet
