/*
 * Runs the dialog that builds a new HTML element or changes one in the page. Both ways meet in
 * GenTag, which turns a template line or the element itself into a definition, lays out one
 * control per field, opens the dialog and hands back the code. While the dialog is open, GenCode
 * reads the controls and passes the result to its status text. The caller then puts the code or
 * the attribute changes into the page, and afterChange uploads, saves and refreshes. The
 * definition, the changes and the pending upload are members, reset at each GenTag and read after
 * it returns.
 */
#include "templates/tagwizards.h"

#include "core/messages.h"
#include "core/programdir.h"
#include "core/reporter.h"
#include "dialog/dialoggeometry.h"
#include "dialog/frminput.h"
#include "platform/browser/htmlview.h"
#include "sessions/sessionstore.h"
#include "settings/optiontable.h"
#include "templates/htmlcolors.h"
#include "templates/tagtemplates.h"
#include "upload/filenames.h"
#include "upload/tempregister.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

namespace xet {

namespace {

constexpr int GroupWidth = 527;
constexpr int GroupHeight = 145;
constexpr int RowHeight = 25;
constexpr int DefaultWidth = 451;
constexpr int DefaultHeight = 200;

QString firstUpper(const QString &s)
{
    return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1);
}

QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QString pathIn(const QString &dir, const QString &name)
{
    return QDir(dir).filePath(name);
}

} // namespace

TagWizards::TagWizards(Context context, QObject *parent) : QObject(parent), m(std::move(context))
{
    TfrmInput &d = m.dialog;
    d.GenCode = [this] { return GenCode(); };
    d.tagDescription = [this] { return m_def.description; };
    // GenTag sets m_pendingUpload as soon as the wizard has a source field; this narrows it to
    // what the user chose. With the local-file button checked and a name in its list, the flag
    // stays and m_pendingFile holds the name; otherwise both are emptied. A second call after that
    // returns at once.
    d.settleSourceUpload = [this] {
        if (!m_pendingUpload || !m_chkbrowse2)
            return;
        m_pendingFile = m_chkbrowse2->isChecked() ? m_lstbrowse2->currentText() : QString();
        m_pendingUpload = !m_pendingFile.isEmpty();
    };
    d.directCodeToggled = [this] { directCodeToggled(); };
    d.codeConfirmed = [this](const QString &code) {
        if (m.codeInserted)
            m.codeInserted(code);
    };
    d.hooks(DialogPage::Wizard).shown = [this] { GenCode(); };
    // The wizard page has its controls at fixed positions, without a layout, so eventFilter must
    // follow its size.
    d.page(DialogPage::Wizard)->installEventFilter(this);
    // The code page shows HTML, coloured as the source pane colours it.
    QsciScintilla *syn = d.syn();
    auto *lexer = new QsciLexerHTML(syn);
    lexer->setFont(syn->font(), -1);
    lexer->setDefaultFont(syn->font());
    syn->setLexer(lexer);
}

TagWizards::~TagWizards() = default;

// --- the source group ------------------------------------------------------

void TagWizards::ensureSourceGroup()
{
    // The group is built once, on first need, and then shared by the wizards that follow.
    // m_chkbrowse1 doubles as the "built" mark, which GenCode tests too before it reads the three
    // lists.
    if (m_chkbrowse1)
        return;
    QGroupBox *group = m.dialog.grpbrowse();
    // As wide as the page it sits on (set on every resize), so that its
    // lists and the "..." button stay inside a narrow wizard.
    group->resize(GroupWidth, GroupHeight);
    group->setFixedHeight(GroupHeight);
    auto *grid = new QGridLayout(group);
    grid->setColumnStretch(0, 1);
    const auto row = [&](int r, const char *radioName, int message, const char *listName, bool editable) {
        auto *radio = new QRadioButton(Messages::GM(message), group);
        radio->setObjectName(QLatin1String(radioName));
        auto *list = new QComboBox(group);
        list->setObjectName(QLatin1String(listName));
        list->setEditable(editable);
        list->setMinimumContentsLength(8);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Each choice takes two grid rows, the radio button above its list: choice 1 has its
        // button in row 2 and its list in row 3, which is why the "..." button goes to row 3,
        // column 1.
        grid->addWidget(radio, r * 2, 0, 1, 2);
        grid->addWidget(list, r * 2 + 1, 0);
        return std::pair{radio, list};
    };
    std::tie(m_chkbrowse1, m_lstbrowse1) = row(0, "chkbrowse1", 54, "lstbrowse1", false);
    std::tie(m_chkbrowse2, m_lstbrowse2) = row(1, "chkbrowse2", 55, "lstbrowse2", false);
    std::tie(m_chkbrowse3, m_lstbrowse3) = row(2, "chkbrowse3", 56, "lstbrowse3", true);
    m_btnbrowse1 = new QPushButton(QStringLiteral("..."), group);
    m_btnbrowse1->setObjectName(QStringLiteral("btnbrowse1"));
    m_btnbrowse1->setFixedWidth(30);
    grid->addWidget(m_btnbrowse1, 3, 1); // beside the local-file list
    connect(m_btnbrowse1, &QPushButton::clicked, this, [this] { btnbrowse1Click(); });
    // These signals come from the user only: setChecked and setCurrentIndex in code emit neither
    // clicked nor activated. Code that selects a source itself therefore has to call GenCode on
    // its own, as btnbrowse1Click does.
    connect(m_chkbrowse1, &QRadioButton::clicked, this, [this] { GenCode(); });
    connect(m_chkbrowse2, &QRadioButton::clicked, this, [this] { chk_wiz21111Click(); });
    connect(m_chkbrowse3, &QRadioButton::clicked, this, [this] { chk_wiz21111Click(); });
    connect(m_lstbrowse1, &QComboBox::activated, this, [this] { GenCode(); });
}

// Works in two ways. With a tag, it appends the addresses remembered for that tag which the list
// lacks, and `item` is ignored. Without one, it selects `item`, putting it at the top when it is
// new; an empty item that is not in the list leaves nothing selected and the edit text empty.
void TagWizards::IntoComboBox(QComboBox *list, const QString &item, const QString &tag)
{
    if (!tag.isEmpty()) {
        if (Remembered *r = remembered(tag)) {
            for (const QString &a : std::as_const(r->addresses)) {
                if (list->findText(a, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
                    list->addItem(a);
            }
        }
        return;
    }
    int at = list->findText(item, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at < 0 && !item.isEmpty()) {
        list->insertItem(0, item);
        at = 0;
    }
    list->setCurrentIndex(at);
    if (list->isEditable())
        list->setEditText(item);
}

// The counterpart of IntoComboBox, run after the dialog closes, confirmed or not. It adds the
// list's new entries to the tag's record, empties the list for the next wizard and keeps the
// dialog's size and the direct-code choice.
void TagWizards::FromComboBox(QComboBox *list, const QString &tag)
{
    Remembered *r = remembered(tag);
    if (!r) {
        m_sgsrc.append({tag, {}, false, 0, 0});
        // Taken after the append, since growing the list may move its records.
        r = &m_sgsrc.last();
    }
    for (const QString &entry : items(list)) {
        if (!entry.isEmpty() && !r->addresses.contains(entry))
            r->addresses << entry;
    }
    list->clear();
    r->directCode = m.dialog.chkWiz12()->isChecked();
    r->width = m.dialog.width();
    // The frame adds its caption allowance at every opening; keep the size
    // the user left, not one that grows each time.
    r->height = m.dialog.height() - (openingSize(0, 0).height());
}

// The pointer leads into m_sgsrc and holds only until the next append to it. Case is ignored, so
// "IMG" and "img" share one record.
TagWizards::Remembered *TagWizards::remembered(const QString &tag)
{
    for (Remembered &r : m_sgsrc) {
        if (r.tag.compare(tag, Qt::CaseInsensitive) == 0)
            return &r;
    }
    return nullptr;
}

void TagWizards::fillUsedElements()
{
    // Cleared before the checks, so that a tag other than img or a, or a page that is not ready,
    // leaves an empty list and not the one of the previous wizard. Repeated addresses are offered
    // once, in the order of their first appearance.
    m_lstbrowse1->clear();
    const QString kind = m_def.tag.toLower();
    if (kind != QLatin1String("img") && kind != QLatin1String("a"))
        return;
    if (!m.wb.hasDocument() || m.wb.busy() || m.wb.locationAddress().isEmpty())
        return;
    const QStringList used = kind == QLatin1String("img") ? m.wb.pictures() : m.wb.links();
    QStringList seen;
    for (const QString &a : used) {
        if (!a.isEmpty() && !seen.contains(a))
            seen << a;
    }
    m_lstbrowse1->addItems(seen);
    if (!seen.isEmpty())
        m_lstbrowse1->setCurrentIndex(0);
}

// --- construction ----------------------------------------------------------

int TagWizards::buildFields(int width)
{
    // Rows are 25 apart and start at 0, or at 150 below the source group (145 + 5). The result is
    // the lowest edge reached; GenTag places the direct-code box under it and derives the dialog's
    // height from it. For two edit fields without a source the second starts at 25 and is 22 high,
    // so the result is at least 47.
    QWidget *pg = m.dialog.page(DialogPage::Wizard);
    m_built.clear();
    int y = m_def.browseAttribute.isEmpty() ? 0 : GroupHeight + 5;
    int bottom = y;
    const int left = m_def.hasLine ? 220 : 120;
    for (const WizardField &f : std::as_const(m_def.fields)) {
        // The source field lives in the group above and uses up no row. Its value goes in before
        // GenTag appends the remembered addresses, which puts it first in the list.
        if (f.kind == WizardField::Source) {
            m.dialog.grpbrowse()->setTitle(f.label);
            IntoComboBox(m_lstbrowse3, f.value, QString());
            continue;
        }
        // Without a template line the attribute's own name is the caption, so "width" becomes
        // "Width". With a line it is the label followed by the attribute in brackets, except for
        // the two special fields, whose names are no real attributes.
        const QString lower = f.attribute.toLower();
        QString caption;
        if (!m_def.hasLine)
            caption = firstUpper(f.attribute);
        else if (lower == QLatin1String("other__properties") || lower == QLatin1String("show__text"))
            caption = f.label;
        else
            caption = f.label + QStringLiteral("   [") + FileNameValidate(f.attribute) + QLatin1Char(']');
        if (caption.toLower() == QLatin1String("other__properties"))
            caption = Messages::GM(58);
        auto *label = new QLabel(caption, pg);
        label->move(5, y + 4);
        label->show();
        bottom = std::max(bottom, label->geometry().bottom() + 1);

        QWidget *input = nullptr;
        int margin = 16;
        switch (f.kind) {
        case WizardField::Edit:
        case WizardField::Colour: {
            auto *edit = new QLineEdit(f.value, pg);
            input = edit;
            if (f.kind == WizardField::Colour) {
                margin = 41;
                auto *button = new QPushButton(QStringLiteral("..."), pg);
                // The part after the bar tells btncolorClick which edit field the button belongs
                // to. It cuts at the first bar, so message 61 itself must not contain one.
                button->setToolTip(Messages::GM(61) + QLatin1Char('|') + f.controlName);
                button->setGeometry(width - 16 - 23, y, 22, 23);
                button->show();
                connect(button, &QPushButton::clicked, this, [this, button] { btncolorClick(button); });
                // The margin of 17 reproduces the position set above: at width 451 the button
                // stands at 451 - 16 - 23 = 412, and eventFilter computes 451 - 17 - 22 = 412. It
                // gets no "aut" object name, so GenCode passes over it.
                m_built.append({button, WizardField::LabelOnly, 16 + 1, true});
            }
            break;
        }
        case WizardField::List: {
            auto *box = new QComboBox(pg);
            box->setEditable(true);
            box->addItems(f.entries);
            box->setEditText(f.value);
            input = box;
            break;
        }
        case WizardField::Check: {
            auto *box = new QCheckBox(pg);
            box->setChecked(f.checked);
            input = box;
            break;
        }
        default:
            break;
        }
        if (input) {
            // The object name is the key to the control: GenCode collects those starting with
            // "aut", and the colour and picture-size code look their fields up by it.
            input->setObjectName(f.controlName);
            // At width 451 with a template line, an edit field gets 451 - 220 - 16 = 215; a colour
            // field gets 190 and ends at 410, just left of its button at 412. The minimum of 40
            // keeps the width positive in a very narrow dialog.
            input->setGeometry(left, y, std::max(40, width - left - margin), 22);
            input->show();
            label->setBuddy(input);
            m_built.append({input, f.kind, margin, false});
            bottom = std::max(bottom, input->geometry().bottom() + 1);
        }
        y += RowHeight;
    }
    return bottom;
}

bool TagWizards::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps each control's distance from the right edge: inputs stretch, colour buttons shift.
    // When the page grows from 451 to 500, an edit field at 220 goes from 215 to 264 wide and a
    // colour button moves from 412 to 461. The event is only observed and still reaches the page.
    if (event->type() == QEvent::Resize && watched == m.dialog.page(DialogPage::Wizard)) {
        const int width = static_cast<QWidget *>(watched)->width();
        if (QGroupBox *group = m.dialog.grpbrowse(); group->parentWidget() == watched)
            group->setGeometry(0, 0, width, GroupHeight);
        for (const Built &b : std::as_const(m_built)) {
            if (!b.widget)
                continue;
            QRect g = b.widget->geometry();
            if (b.moves)
                g.moveLeft(width - b.rightMargin - g.width());
            else
                g.setWidth(std::max(40, width - g.left() - b.rightMargin));
            b.widget->setGeometry(g);
        }
    }
    return QObject::eventFilter(watched, event);
}

// One check box serves both pages and is moved between them. On the wizard page it stands 5 below
// the last row, so m_lastBottom must be set first; on the code page it goes back into the layout.
// Qt hides a widget when it gets a new parent, hence the setVisible at the end.
void TagWizards::placeDirectCodeBox(bool onCodePage)
{
    QCheckBox *box = m.dialog.chkWiz12();
    if (onCodePage) {
        QWidget *code = m.dialog.page(DialogPage::Code);
        // Already in place: inserting it into the row again is not needed, only its visibility may
        // have changed.
        if (box->parentWidget() == code) {
            box->setVisible(m_directVisible);
            return;
        }
        box->setParent(code);
        // Back beside the word-wrap box, where the code page keeps it.
        if (auto *outer = qobject_cast<QBoxLayout *>(code->layout())) {
            for (int i = 0; i < outer->count(); ++i) {
                auto *row = qobject_cast<QBoxLayout *>(outer->itemAt(i)->layout());
                if (row && row->indexOf(m.dialog.chkWiz11()) >= 0) {
                    row->insertWidget(row->indexOf(m.dialog.chkWiz11()) + 1, box);
                    break;
                }
            }
        }
    } else {
        QWidget *pg = m.dialog.page(DialogPage::Wizard);
        box->setParent(pg);
        box->adjustSize();
        box->move(5, m_lastBottom + 5);
    }
    box->setVisible(m_directVisible);
}

void TagWizards::directCodeToggled()
{
    const bool code = m.dialog.chkWiz12()->isChecked();
    // The page has to change before GenCode runs, because GenCode decides by the active page
    // whether to read the editor or the controls.
    m.dialog.setActivePage(code ? DialogPage::Code : DialogPage::Wizard);
    placeDirectCodeBox(code);
    GenCode();
}

// Runs one wizard from lookup to clean-up. m_lookupTag must be set beforehand, and in modify mode
// the editor must already hold the element's outer HTML, because defineTag gets the editor's text.
// `code` is written only when the dialog is confirmed; on a cancel it keeps the caller's value and
// the answer is false.
bool TagWizards::GenTag(QString &code, bool modify)
{
    ensureSourceGroup();
    QsciScintilla *syn = m.dialog.syn();
    m_def = TagDefinition();
    m_selectedHtml.clear();
    QString lookupTag;
    if (!modify) {
        lookupTag = m_lookupTag;
        if (m.wb.hasDocument() && !m.wb.busy() && !m.wb.locationAddress().isEmpty()) {
            const HtmlView::Selection s = m.wb.selection();
            // Only a text selection is taken over as the new element's content; with another type
            // m_selectedHtml stays empty.
            if (s.type == QLatin1String("Text"))
                m_selectedHtml = s.htmlText;
        }
    } else {
        lookupTag = m_lookupTag.toLower();
        if (lookupTag.isEmpty())
            return false;
    }
    QString line = m.templates.lookup(lookupTag);
    // Toolbar captions are upper case; the template's lines usually are not.
    if (line.isEmpty() && !modify && lookupTag != lookupTag.toLower()) {
        line = m.templates.lookup(lookupTag.toLower());
        if (!line.isEmpty())
            lookupTag = lookupTag.toLower();
    }
    // A new element without a line starts from its bare tag, not from
    // whatever an earlier wizard left in the editor.
    if (line.isEmpty() && !modify)
        syn->setText(QLatin1Char('<') + lookupTag + QLatin1Char('>'));
    m_def = defineTag(line, lookupTag, syn->text(), modify, m_selectedHtml,
                      modify && m_haveElement ? &m_element.attributes : nullptr);
    // What the previous wizard left must go before the dialog opens: GetDestinationLink reads
    // m_change and m_confirmedOnWizard after this method returns, and afterChange reads the
    // pending upload.
    m_change = AttributeChange();
    m_confirmedOnWizard = false;
    m_pendingUpload = !m_def.browseAttribute.isEmpty();
    m_pendingFile.clear();

    m_lstbrowse3->clear();
    int width = DefaultWidth;
    int height = DefaultHeight;
    QCheckBox *direct = m.dialog.chkWiz12();
    direct->setChecked(false);
    if (const Remembered *r = remembered(m_def.tag); r && r->width > 0) {
        width = r->width;
        height = r->height;
    }
    if (const Remembered *r = remembered(m_def.tag))
        direct->setChecked(r->directCode);

    QGroupBox *group = m.dialog.grpbrowse();
    // The group is shared, so it is first taken off the page and hidden, and goes back only for a
    // tag with a source attribute. eventFilter relies on its parent to tell whether it is in use.
    group->setParent(&m.dialog);
    group->hide();
    if (!m_def.browseAttribute.isEmpty()) {
        QWidget *pg = m.dialog.page(DialogPage::Wizard);
        group->setParent(pg);
        group->setGeometry(0, 0, pg->width() > 0 ? pg->width() : width - 16, GroupHeight);
        group->show();
        // A typed address is the starting choice; nothing is uploaded unless the user switches to
        // the local file.
        m_chkbrowse3->setChecked(true);
    }
    // The name rule of the two fields whose names go to the server, for
    // users who have not said they know it.
    const QString nameHint = m.options.OKB(Opt::AdvancedMode) ? QString() : Messages::GM(125);
    m_lstbrowse2->setToolTip(nameHint);
    m_lstbrowse3->setToolTip(nameHint);
    m_lastBottom = m_def.empty ? 0 : buildFields(width);
    IntoComboBox(m_lstbrowse3, QString(), m_def.tag);
    if (m_def.modify) {
        // The remembered addresses are offered, but the element's own
        // address (none, too) stays the one shown: OK alone changes nothing.
        for (const WizardField &f : std::as_const(m_def.fields)) {
            if (f.kind != WizardField::Source)
                continue;
            m_lstbrowse3->setCurrentIndex(
                m_lstbrowse3->findText(f.value, Qt::MatchFixedString | Qt::MatchCaseSensitive));
            m_lstbrowse3->setEditText(f.value);
        }
    }
    fillUsedElements();
    // With no fields to build there is no wizard page to switch to, so the box that switches is
    // hidden.
    m_directVisible = !m_def.empty;

    const QString suffix = m_def.description.isEmpty()
                               ? QString()
                               : QStringLiteral(" (") + Messages::GM(60) + QLatin1Char(')');
    bool confirmed;
    // The code page opens at the remembered size or at 451 x 200. The wizard page takes only the
    // width from there; its height is worked out from the last row, the check box, the status bar,
    // the OK button's height and 40 to spare.
    if (direct->isChecked() || m_def.empty) {
        placeDirectCodeBox(true);
        confirmed = m.dialog.OpenWiz(DialogPage::Code, width, height,
                                     QStringLiteral("Az aktuális elem forráskódjának szerkesztése") + suffix);
    } else {
        placeDirectCodeBox(false);
        int bars = 0;
        if (auto *status = m.dialog.findChild<QStatusBar *>(QStringLiteral("Status")))
            bars += status->sizeHint().height();
        if (auto *ok = m.dialog.findChild<QPushButton *>(QStringLiteral("btnwiz1")))
            bars += ok->sizeHint().height();
        const int direct_h = direct->sizeHint().height();
        confirmed = m.dialog.OpenWiz(DialogPage::Wizard, width, m_lastBottom + direct_h + bars + 40,
                                     Messages::GM(52, {m_def.title}) + suffix);
    }
    if (confirmed) {
        code = syn->text();
        // The box's state at closing decides, not the page the dialog opened on. Code from the
        // wizard page lacks the element's content and end tag, so m_def.rest is added; text from
        // the code page is taken as it stands.
        m_confirmedOnWizard = !direct->isChecked() && !m_def.empty;
        if (m_confirmedOnWizard)
            code += m_def.rest;
    }
    // From here on the shared widgets are put back, after a cancel too: the list is emptied into
    // the tag's record, the check box returns to the code page and the group to the dialog.
    // Clearing m_built keeps later GenCode and resize calls away from this wizard's controls.
    FromComboBox(m_lstbrowse3, m_def.tag);
    m_directVisible = true;
    placeDirectCodeBox(true);
    group->setParent(&m.dialog);
    group->hide();
    m_built.clear();
    return confirmed;
}

// --- code generation -------------------------------------------------------

bool TagWizards::GenCode()
{
    // The result is not returned but shown through ShowStatus, from the source that fits the
    // active page: the editor's text on the code page, the controls on the wizard page, nothing
    // elsewhere.
    const int page = m.dialog.activePage();
    if (page == DialogPage::Code) {
        m.dialog.ShowStatus(m.dialog.syn()->text());
        return true;
    }
    if (page != DialogPage::Wizard) {
        m.dialog.ShowStatus(QString());
        return true;
    }
    QString browse;
    if (m_chkbrowse1) {
        // The list of addresses used in the page applies unless one of the other two buttons is
        // checked.
        browse = m_lstbrowse1->currentText();
        if (m_chkbrowse2->isChecked())
            browse = m_lstbrowse2->currentText();
        else if (m_chkbrowse3->isChecked())
            browse = m_lstbrowse3->currentText();
    }
    QList<GeneratedControl> controls;
    for (const Built &b : std::as_const(m_built)) {
        if (!b.widget || !b.widget->objectName().startsWith(QLatin1String("aut")))
            continue;
        GeneratedControl c;
        c.kind = b.kind;
        c.name = b.widget->objectName();
        if (auto *e = qobject_cast<QLineEdit *>(b.widget))
            c.text = e->text();
        else if (auto *box = qobject_cast<QComboBox *>(b.widget))
            c.text = box->currentText();
        else if (auto *check = qobject_cast<QCheckBox *>(b.widget))
            c.checked = check->isChecked();
        controls << c;
    }
    const QString quote = m.options.OKS(Opt::ApostrofChar);
    if (m_def.modify) {
        // An existing element changes only where a field was changed.
        m_change = modifyChange(m_def, controls, browse);
        m.dialog.ShowStatus(modifiedStartTag(m_def, m_change, quote));
        return true;
    }
    m.dialog.ShowStatus(generateCode(m_def, controls, browse, quote));
    return true;
}

void TagWizards::btncolorClick(QPushButton *button)
{
    const QString hint = button->toolTip();
    const QString name = hint.mid(hint.indexOf(QLatin1Char('|')) + 1);
    auto *edit = m.dialog.page(DialogPage::Wizard)->findChild<QLineEdit *>(name);
    if (!edit)
        return;
    QString text = edit->text();
    if (text.startsWith(QLatin1Char('#')))
        text.remove(0, 1);
    // The field's text goes through the numeric colour to the picker's own notation, and the
    // answer takes the same way back. A cancelled picker leaves the field as it was.
    const int colour = HtmlToColor(text);
    const auto chosen = m.reporter.prompter().colour(Messages::GM(61), colorToPickerText(colour));
    if (chosen)
        edit->setText(ColorToHtml(pickerTextToColor(*chosen)));
}

// --- local files -----------------------------------------------------------

bool TagWizards::isProgramFile(const QString &name) const
{
    // The template file's name is set by an option, so it is handed over as an extra name to
    // protect.
    return isProgramOwnName(m.programDir, name, {QFileInfo(m.options.OKS(Opt::HtmlTAGFile)).fileName()});
}

void TagWizards::loadPictureSize(const QString &name)
{
    const QString before = m.dialog.statusText();
    m.dialog.ShowStatus(Messages::GM(25) + Messages::GM(20));
    QImageReader reader(pathIn(m.programDir, name));
    // The reader asks the file for its dimensions without loading the picture for display. If the
    // file is missing or its format gives no size, the result is invalid and the width and height
    // fields stay unchanged, as they do when the template has no such fields.
    const QSize size = reader.size();
    if (size.isValid() && m_def.tag == QLatin1String("img")) {
        QWidget *pg = m.dialog.page(DialogPage::Wizard);
        if (auto *w = pg->findChild<QLineEdit *>(QStringLiteral("autwidth")))
            w->setText(QString::number(size.width()));
        if (auto *h = pg->findChild<QLineEdit *>(QStringLiteral("autheight")))
            h->setText(QString::number(size.height()));
    }
    m.dialog.ShowStatus(before);
}

// Brings a picked file into the program directory under its normalised name and makes it the
// wizard's source. The later upload knows the file by that name alone.
void TagWizards::btnbrowse1Click()
{
    ensureSourceGroup();
    const QString filter = m_def.picture
                               ? QStringLiteral("Képek (*.png *.jpg *.jpeg *.gif *.bmp *.ico *.svg);;* (*)")
                               : QStringLiteral("* (*)");
    const auto picked = m.reporter.prompter().openFile(Messages::GM(61), QString(), filter);
    if (!picked || picked->isEmpty())
        return;
    m.dialog.ShowStatus(Messages::GM(19) + Messages::GM(20));
    const QFileInfo source(*picked);
    const QString name = FileNameValidate(source.fileName());
    bool copied = false;
    bool failed = name.isEmpty();
    if (!failed) {
        const QString target = pathIn(m.programDir, name);
        // Besides saving a copy, this test matters for the remove below: source and target would
        // be the same file, and the picked file would be deleted before it could be copied.
        const bool inProgramDir = QDir(source.absolutePath()) == QDir(m.programDir);
        // A file already there under its normalised name needs no copy.
        if (!(inProgramDir && source.fileName() == name)) {
            // Must come before the remove, or a picked file that shares a name with one of the
            // program's own files would replace it.
            if (isProgramFile(name)) {
                failed = true;
            } else {
                // QFile::copy does not overwrite an existing file, so an earlier one of that name
                // has to go first.
                QFile::remove(target);
                copied = QFile::copy(source.absoluteFilePath(), target);
                failed = !copied;
            }
        }
    }
    if (failed) {
        m.dialog.ShowStatus(QString());
        m.reporter.ShowM(QStringLiteral("e"), Messages::GM(0) + CRLF + CRLF + source.fileName());
        return;
    }
    m_chkbrowse2->setChecked(true);
    if (m_lstbrowse2->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        m_lstbrowse2->addItem(name);
    // Only a copy made here is registered as temporary; a file the user already had in the
    // directory is not.
    if (copied)
        m.temporaryFiles.Tmp(name, false);
    m_lstbrowse2->setCurrentIndex(
        m_lstbrowse2->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    m.dialog.ShowStatus(QString());
    // The size is read before GenCode, so that the new width and height are part of the generated
    // code.
    if (m_def.picture)
        loadPictureSize(name);
    GenCode();
}

void TagWizards::chk_wiz21111Click()
{
    const QString name = m_lstbrowse2->currentText();
    // Both lower radio buttons lead here; the check on the local-file button keeps a switch to a
    // typed address from reading a picture's size.
    if (m_def.picture && m_chkbrowse2->isChecked() && !name.isEmpty())
        loadPictureSize(name);
    GenCode();
}

// --- into the page ---------------------------------------------------------

void TagWizards::offerClipboard(const QString &code, const QString &question)
{
    if (m.reporter.Conf(question, true))
        QGuiApplication::clipboard()->setText(code);
}

void TagWizards::PasteCode(const QString &code)
{
    // Without a page that can take the code, or when the page refuses it, the user may still copy
    // it to the clipboard instead of losing it.
    if (!m.wb.hasDocument() || m.wb.busy() || m.wb.locationAddress().isEmpty()) {
        offerClipboard(code, Messages::GM(74, {CRLF}));
        return;
    }
    if (m_def.tag == QLatin1String("tr"))
        return;
    if (!m.wb.pasteHtml(code))
        offerClipboard(code, Messages::GM(74, {CRLF}));
}

bool TagWizards::afterChange()
{
    // A pending upload comes first, since the page is going to refer to that file; if it fails,
    // nothing is saved and the answer is false. After a successful upload the page is saved
    // whatever autoSave says; without one, only when autoSave agrees. The refresh follows only a
    // successful save.
    if (m_pendingUpload) {
        if (!m.upload || !m.upload(m_pendingFile))
            return false;
    } else if (!m.autoSave || !m.autoSave()) {
        return true;
    }
    if (m.savePage && m.savePage() && m.refreshPage)
        m.refreshPage();
    return true;
}

void TagWizards::TbBtnClick(const QString &tag)
{
    m_lookupTag = tag;
    InsertCode();
}

void TagWizards::InsertCode()
{
    // A callback that is not set counts as a refusal here and in the next check.
    if (!m.visualViewShown || !m.visualViewShown())
        return;
    if (!m.editingCheck || !m.editingCheck(QString(), true))
        return;
    QString code;
    if (!GenTag(code, false))
        return;
    // The connection is checked (and made when a picked file must go up)
    // before anything reaches the page.
    if (m.sessionSelected) {
        // m_pendingUpload has its final value only after the dialog, so this check cannot move
        // ahead of GenTag.
        if (!m.sessionSelected(true, m_pendingUpload, true))
            return;
    } else if (m.store.currentSession().isEmpty()) {
        m.reporter.Conf(Messages::GM(38, {CRLF + CRLF}), true);
        return;
    }
    PasteCode(code);
    afterChange();
}

void TagWizards::mi_modifyExecute(const QPoint &pointInWb)
{
    GetDestinationLink(pointInWb, true, false);
}

QString TagWizards::GetDestinationLink(const QPoint &point, bool modify, bool tagName)
{
    // No second wizard may start while the dialog is open, because the editor and the definition
    // are shared.
    if (m.dialog.isVisible() || m.wb.designMode() != QLatin1String("On"))
        return {};
    if (!m.wb.hasDocument() || m.store.FTPPar(2).isEmpty()
        || m.wb.locationAddress() == QLatin1String("about:blank"))
        return {};
    if (point.x() < 0 || point.y() < 0)
        return {};
    const HtmlView::Element element = m.wb.elementAt(point);
    if (!element.found)
        return {};
    if (modify) {
        // The editor's text, m_lookupTag and m_element are GenTag's input in modify mode and must
        // be set before the call. m_haveElement is true only during it, so that a later insert
        // never picks up this element's attributes.
        m.dialog.syn()->setText(element.outerHtml);
        m_lookupTag = element.tagName.toLower();
        m_element = element;
        m_haveElement = true;
        QString code;
        const bool confirmed = GenTag(code, true);
        m_haveElement = false;
        if (confirmed) {
            m.wb.focusPage();
            if (m.editingCheck && m.editingCheck(QString(), true)) {
                // The wizard changes the element's attributes in place and
                // nothing else of it; code edited as text replaces the
                // element only when it differs from what was there.
                bool ok = true;
                if (m_confirmedOnWizard) {
                    if (!m_change.isEmpty())
                        ok = m.wb.changeElementAttributes(m_change.set, m_change.remove);
                } else if (code != element.outerHtml) {
                    ok = m.wb.setElementOuterHtml(code);
                }
                if (!ok)
                    offerClipboard(code, Messages::GM(0) + CRLF + CRLF + Messages::GM(126));
                afterChange();
            }
        }
    }
    // Both values were read before the wizard ran, so after a change this is still the element's
    // earlier HTML.
    return tagName ? element.tagName : element.outerHtml;
}

} // namespace xet
