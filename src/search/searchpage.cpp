#include "search/searchpage.h"

#include "core/messages.h"
#include "core/reporter.h"
#include "dialog/frminput.h"
#include "search/textsearch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace xet {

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
    const char *captions[] = {"Keresés visszafele",
                              "Kis és nagybetűk eltérőek",
                              "Keresés a kurzor pozíciójától (különben a fájl elejétől)",
                              "Keresés csak a kijelölt szövegben",
                              "Csak egész szavak keresése",
                              "Reguláris kifejezés keresése"};
    for (int i = 0; i < 6; ++i) {
        m_chk[i] = new QCheckBox(QString::fromUtf8(captions[i]), grp);
        m_chk[i]->setObjectName(QStringLiteral("chk_search%1").arg(i + 1));
        g->addWidget(m_chk[i]);
    }
    m_chk[2]->setChecked(true);
    v->addWidget(grp);
    v->addStretch(1);

    auto &hooks = dialog.hooks(DialogPage::Search);
    hooks.prepare = [this] { prepare(); };
    hooks.finished = [this] { finished(); };
}

SearchOptions SearchPage::options() const
{
    SearchOptions o;
    o.backwards = m_chk[0]->isChecked();
    o.matchCase = m_chk[1]->isChecked();
    o.fromCaret = m_chk[2]->isChecked();
    o.selectedOnly = m_chk[3]->isChecked();
    o.wholeWord = m_chk[4]->isChecked();
    o.regex = m_chk[5]->isChecked();
    return o;
}

QString SearchPage::searchText() const
{
    return m_search->currentText();
}

void SearchPage::prepare()
{
    int l0, i0, l1, i1;
    m_editor.getSelection(&l0, &i0, &l1, &i1);
    if (m_editor.hasSelectedText() && l0 == l1) {
        m_search->setEditText(m_editor.selectedText());
        m_chk[3]->setEnabled(true);
        m_chk[3]->setChecked(true);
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

void SearchPage::finished()
{
    if ((m_dialog.Confirmed() || m_dialog.ReplaceFlag()) && !searchText().isEmpty())
        DoSearchReplaceText(searchText(), searchText(), false);
}

void SearchPage::ShowSearch(const QString &caption)
{
    m_dialog.OpenWiz(DialogPage::Search, 400, 270, caption);
}

bool SearchPage::DoSearchReplaceText(const QString &search, const QString &replace, bool backwardsFlag)
{
    Q_UNUSED(replace); // no caller asks for replacing: the editor only searches
    const SearchOptions o = options();
    // positions in the editor are UTF-8 bytes; the search works on characters
    const long length = m_editor.SendScintilla(QsciScintilla::SCI_GETLENGTH);
    const QByteArray bytes = m_editor.bytes(0, int(length));
    const QString text = QString::fromUtf8(bytes.constData(), qsizetype(length));
    const auto toChar = [&](long pos) { return QString::fromUtf8(bytes.constData(), pos).size(); };
    const auto toByte = [&](qsizetype ch) { return long(QStringView(text).left(ch).toUtf8().size()); };

    const long anchor = m_editor.SendScintilla(QsciScintilla::SCI_GETANCHOR);
    const long caret = m_editor.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const qsizetype selStart = toChar(qMin(anchor, caret));
    const qsizetype selEnd = toChar(qMax(anchor, caret));
    const bool inSelection = o.selectedOnly && selEnd > selStart;

    TextSearchRequest r;
    r.needle = search;
    r.backwards = o.backwards || backwardsFlag;
    r.matchCase = o.matchCase;
    r.wholeWord = o.wholeWord;
    r.regex = o.regex;
    r.low = inSelection ? selStart : 0;
    r.high = inSelection ? selEnd : text.size();
    const bool fromEdge = !o.fromCaret || m_fromSelectionStart;
    if (!r.backwards)
        r.from = fromEdge ? r.low : qBound(r.low, selEnd, r.high);
    else
        r.from = fromEdge ? r.high : qBound(r.low, selStart, r.high);
    m_fromSelectionStart = false;

    const TextMatch m = findText(text, r);
    if (!m.found()) {
        m_reporter.ShowM(QStringLiteral("i"), Messages::GM(102));
        return false;
    }
    const long s = toByte(m.start), e = toByte(m.start + m.length);
    if (r.backwards)
        m_editor.SendScintilla(QsciScintilla::SCI_SETSEL, e, s);
    else
        m_editor.SendScintilla(QsciScintilla::SCI_SETSEL, s, e);
    m_editor.SendScintilla(QsciScintilla::SCI_SCROLLCARET);
    return true;
}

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
