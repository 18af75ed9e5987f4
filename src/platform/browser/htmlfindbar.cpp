/*
 * Searches a web page for the typed text and shows the position among the matches. Typing, the
 * buttons, Enter and the case box all end in find(), which sends the request to the page; the
 * answer comes back later through showResult, which stores the counts, updates the label and emits
 * searched. The replace row changes nothing itself: it emits replaceRequested, and the receiver
 * reads the texts and options through the accessors. The page is held as a plain pointer and not
 * owned, so setPage must be called when the view gets another page.
 */
#include "platform/browser/htmlfindbar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWebEnginePage>

namespace xet {

HtmlFindBar::HtmlFindBar(QWebEnginePage *page, QWidget *parent) : QWidget(parent), m_page(page)
{
    setObjectName(QStringLiteral("findbar"));
    // Created without a parent because it becomes a row of the outer layout; only that one is
    // installed on the widget.
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(4, 2, 4, 2);

    auto *label = new QLabel(QStringLiteral("Keresés:"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edt_find"));
    label->setBuddy(m_edit);
    auto *previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("btn_findprev"));
    previous->setText(QStringLiteral("Előző"));
    auto *next = new QToolButton(this);
    next->setObjectName(QStringLiteral("btn_findnext"));
    next->setText(QStringLiteral("Következő"));
    m_caseSensitive = new QCheckBox(QStringLiteral("Kis- és nagybetű"), this);
    m_caseSensitive->setObjectName(QStringLiteral("chk_findcase"));
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("lbl_findresult"));
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("btn_findclose"));
    close->setText(QStringLiteral("×"));

    layout->addWidget(label);
    layout->addWidget(m_edit, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(m_caseSensitive);
    layout->addWidget(m_result);
    layout->addWidget(close);

    // Replacing works on the page's text; the markup stays as it is.
    auto *replaceLabel = new QLabel(QStringLiteral("Csere:"), this);
    m_replaceEdit = new QLineEdit(this);
    m_replaceEdit->setObjectName(QStringLiteral("edt_findreplace"));
    replaceLabel->setBuddy(m_replaceEdit);
    // find() does not read this box; its state is available to the receiver of replaceRequested
    // through regex().
    m_regex = new QCheckBox(QStringLiteral("Reguláris kifejezés"), this);
    m_regex->setObjectName(QStringLiteral("chk_findregex"));
    auto *replaceOne = new QToolButton(this);
    replaceOne->setObjectName(QStringLiteral("btn_replace"));
    replaceOne->setText(QStringLiteral("Cserél"));
    auto *replaceAll = new QToolButton(this);
    replaceAll->setObjectName(QStringLiteral("btn_replaceall"));
    replaceAll->setText(QStringLiteral("Mindet"));
    auto *second = new QHBoxLayout;
    second->setContentsMargins(4, 0, 4, 2);
    second->addWidget(replaceLabel);
    second->addWidget(m_replaceEdit, 1);
    second->addWidget(m_regex);
    second->addWidget(replaceOne);
    second->addWidget(replaceAll);
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(layout);
    rows->addLayout(second);
    setLayout(rows);
    connect(replaceOne, &QToolButton::clicked, this, [this] { emit replaceRequested(false); });
    connect(replaceAll, &QToolButton::clicked, this, [this] { emit replaceRequested(true); });

    // textEdited fires for the user's changes only, so setting the text from code starts no
    // search.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { find(false); });
    connect(m_caseSensitive, &QCheckBox::toggled, this, [this] {
        // The engine treats the same text again as "find next" and keeps the
        // old options unless the search is ended first.
        if (m_page)
            m_page->findText(QString());
        find(false);
    });
    connect(next, &QToolButton::clicked, this, &HtmlFindBar::findNext);
    connect(previous, &QToolButton::clicked, this, &HtmlFindBar::findPrevious);
    connect(close, &QToolButton::clicked, this, &HtmlFindBar::closeBar);
    // The filter sees Enter and Escape before the line edit does and can keep them from going
    // further.
    m_edit->installEventFilter(this);
}

void HtmlFindBar::showAndFocus()
{
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    // closeBar leaves the old text in place. Selecting it lets typing replace it, and searching
    // again brings back the highlighting that closing had ended.
    m_edit->selectAll();
    if (!m_edit->text().isEmpty())
        find(false);
}

void HtmlFindBar::findNext()
{
    // Repeating the same text with the same options makes the engine step to the next match, so no
    // position is kept here.
    find(false);
}

void HtmlFindBar::findPrevious()
{
    find(true);
}

void HtmlFindBar::closeBar()
{
    // An empty search ends the highlighting.
    if (m_page)
        m_page->findText(QString());
    // The counts are reset without emitting searched, unlike an emptied search text in find().
    m_matches = 0;
    m_active = 0;
    m_result->clear();
    hide();
}

bool HtmlFindBar::matchCase() const
{
    return m_caseSensitive->isChecked();
}

bool HtmlFindBar::regex() const
{
    return m_regex->isChecked();
}

QString HtmlFindBar::resultText() const
{
    return m_result->text();
}

bool HtmlFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            closeBar();
            // Returning true consumes the key, so Escape closes just the bar and does not reach
            // the window around it.
            return true;
        }
        // Key_Return is the main key and Key_Enter the one on the keypad.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            find(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HtmlFindBar::find(bool backward)
{
    // The page may be null, in which case the request is dropped and the last counts stay.
    if (!m_page)
        return;
    const QString text = m_edit->text();
    if (text.isEmpty()) {
        // An empty text ends the search in the page. No callback is passed, so the counts are
        // reset and announced right here.
        m_page->findText(QString());
        m_matches = 0;
        m_active = 0;
        m_result->clear();
        emit searched(0, 0);
        return;
    }
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (m_caseSensitive->isChecked())
        flags |= QWebEnginePage::FindCaseSensitively;
    // The answer arrives asynchronously and the bar may be destroyed by then; the guarded pointer
    // is null in that case and the answer is ignored.
    QPointer<HtmlFindBar> self(this);
    m_page->findText(text, flags, [self](const QWebEngineFindTextResult &result) {
        if (self)
            self->showResult(result);
    });
}

void HtmlFindBar::showResult(const QWebEngineFindTextResult &result)
{
    m_matches = result.numberOfMatches();
    m_active = result.activeMatch();
    // The third of twelve matches shows as "3/12"; with no match the label says so in words
    // instead of "0/0".
    if (m_matches == 0)
        m_result->setText(QStringLiteral("Nincs találat"));
    else
        m_result->setText(QStringLiteral("%1/%2").arg(m_active).arg(m_matches));
    // Emitted after the members are set, so a slot that calls matches() or activeMatch() gets the
    // new values.
    emit searched(m_matches, m_active);
}

} // namespace xet
