/*
 * Builds the saved-connections page of the dialog and carries values between its widgets and the
 * session table in the store. Two hooks handed to the dialog drive it: prepare() refreshes the
 * list and loads the current session into the fields, and accept() checks the fields, may save
 * them and hands the name on to the connection. In between, picking a row fills the fields through
 * lstwiz4Change(), and the save, delete, reset, test and disconnect buttons have their own
 * handlers. Code that changes the list itself blocks the list's signals, so that the fields are
 * not overwritten by the way.
 */
#include "sessions/sessionpage.h"

#include "core/messages.h"
#include "core/reporter.h"
#include "dialog/frminput.h"
#include "documents/documentlist.h"
#include "platform/ftp/protocolclient.h"
#include "sessions/connection.h"
#include "sessions/sessionstore.h"
#include "settings/optiontable.h"
#include "upload/filenames.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace xet {

namespace {
QString quoted(const QString &s)
{
    return u'"' + s + u'"';
}
} // namespace

namespace {

// A button showing one sign: as high as a button, about as wide as high.
class GlyphButton : public QPushButton
{
public:
    GlyphButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // With a base height of 24 and a sign 8 pixels wide, the result is max(26, 20) = 26 by 24. A
    // longer text widens the button, and the fixed size policy makes this hint its real size.
    QSize sizeHint() const override
    {
        const int h = QPushButton::sizeHint().height();
        return {qMax(h + 2, fontMetrics().horizontalAdvance(text()) + 12), h};
    }
};

} // namespace

QLineEdit *SessionPage::edit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

SessionPage::SessionPage(QWidget *page, TfrmInput &dialog, SessionStore &store, OptionTable &options,
                         SessionConnection &connection, Reporter &reporter)
    : QObject(page), m_dialog(dialog), m_store(store), m_options(options), m_connection(connection),
      m_reporter(reporter), m_page(page)
{
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(6, 6, 6, 6);

    auto *grp5 = new QGroupBox(
        QStringLiteral("Elmentett kapcsolat betöltése / Új létrehozása (azonosítónév megadásával)"), page);
    grp5->setObjectName(QStringLiteral("grp_wiz5"));
    auto *g5 = new QGridLayout(grp5);
    m_chkWiz4 = new QRadioButton(QStringLiteral("Elmentett kapcsolatok:"), grp5);
    m_chkWiz4->setObjectName(QStringLiteral("chk_wiz4"));
    m_chkWiz4->setChecked(true);
    m_list = new QListWidget(grp5);
    m_list->setObjectName(QStringLiteral("lstwiz4"));
    m_list->setMaximumHeight(80);
    m_btnWiz6 = new GlyphButton(QStringLiteral("-"), grp5);
    m_btnWiz6->setObjectName(QStringLiteral("btn_wiz6"));
    m_btnWiz6->setProperty("hint", QStringLiteral("A kiválasztott kapcsolat törlése"));
    m_btnWiz6->setToolTip(QStringLiteral("A kiválasztott kapcsolat törlése"));
    m_chkWiz5 = new QRadioButton(QStringLiteral("Új kapcsolat (név megadása):"), grp5);
    m_chkWiz5->setObjectName(QStringLiteral("chk_wiz5"));
    m_name = edit(QStringLiteral("edtwiz8"), grp5);
    m_btnWiz10 = new GlyphButton(QStringLiteral("+"), grp5);
    m_btnWiz10->setObjectName(QStringLiteral("btn_wiz10"));
    m_btnWiz10->setToolTip(QStringLiteral("A mezők alaphelyzetre állítása"));
    g5->addWidget(m_chkWiz4, 0, 0);
    g5->addWidget(m_list, 0, 1);
    g5->addWidget(m_btnWiz6, 0, 2, Qt::AlignTop);
    g5->addWidget(m_chkWiz5, 1, 0);
    g5->addWidget(m_name, 1, 1);
    g5->addWidget(m_btnWiz10, 1, 2);
    v->addWidget(grp5);

    auto *grp6 = new QGroupBox(QStringLiteral("Kiszolgáló elérhetőségeinek beállítása"), page);
    grp6->setObjectName(QStringLiteral("grp_wiz6"));
    auto *g6 = new QGridLayout(grp6);
    // Next free grid row, shared by addField() and the rows placed by hand. Each of them has to
    // advance it, or the next row lands on top.
    int row = 0;
    auto addField = [&](const char *labelName, const QString &caption, QLineEdit *e) {
        auto *l = new QLabel(caption, grp6);
        l->setObjectName(QString::fromLatin1(labelName));
        l->setBuddy(e);
        g6->addWidget(l, row, 0);
        g6->addWidget(e, row, 1);
        ++row;
        return l;
    };
    m_protocol = new QComboBox(grp6);
    m_protocol->setObjectName(QStringLiteral("cmb_protocol"));
    // The order must match the values of FtpProtocol: fields() and btn_wiz5Click() cast the index
    // to the enum, and lstwiz4Change() casts it back to pick the item.
    m_protocol->addItems({QStringLiteral("FTP"), QStringLiteral("FTPS (FTP TLS titkosítással)"),
                          QStringLiteral("SFTP (SSH)")});
    {
        auto *l = new QLabel(QStringLiteral("Protokoll:"), grp6);
        l->setObjectName(QStringLiteral("lbl_protocol"));
        l->setBuddy(m_protocol);
        g6->addWidget(l, row, 0);
        g6->addWidget(m_protocol, row++, 1);
    }
    m_host = edit(QStringLiteral("edtwiz9"), grp6);
    m_lblHost = addField("lbl_wiz8", QStringLiteral("Kiszolgáló (pl: ftp.domain.hu):"), m_host);
    m_user = edit(QStringLiteral("edtwiz10"), grp6);
    m_lblUser = addField("lbl_wiz9", QStringLiteral("Felhasználónév:"), m_user);
    m_password = edit(QStringLiteral("edtwiz11"), grp6);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(255);
    addField("lbl_wiz10", QStringLiteral("Jelszó:"), m_password);
    m_remember = new QCheckBox(QStringLiteral("Jelszó megjegyzése (titkosított eltárolás)"), grp6);
    m_remember->setObjectName(QStringLiteral("chk_wiz6"));
    m_remember->setChecked(true);
    g6->addWidget(m_remember, row++, 0, 1, 2, Qt::AlignRight);
    m_port = edit(QStringLiteral("edtwiz12"), grp6);
    m_port->setText(QStringLiteral("21"));
    m_lblPort = addField("lbl_wiz11", QStringLiteral("Port:"), m_port);
    m_timeOut = edit(QStringLiteral("edtwiz13"), grp6);
    m_timeOut->setText(QStringLiteral("15"));
    m_lblTimeOut = addField("lbl_wiz12", QStringLiteral("Próbálkozási idő (másodperc):"), m_timeOut);
    auto *modeLabel = new QLabel(QStringLiteral("Fájlátvitel módja:"), grp6);
    modeLabel->setObjectName(QStringLiteral("lbl_wiz13"));
    auto *modes = new QWidget(grp6);
    auto *mh = new QHBoxLayout(modes);
    mh->setContentsMargins(0, 0, 0, 0);
    m_auto = new QRadioButton(QStringLiteral("Auto"), modes);
    m_auto->setObjectName(QStringLiteral("chk_wiz9"));
    m_ascii = new QRadioButton(QStringLiteral("Szöveges"), modes);
    m_ascii->setObjectName(QStringLiteral("chk_wiz7"));
    m_binary = new QRadioButton(QStringLiteral("Bináris"), modes);
    m_binary->setObjectName(QStringLiteral("chk_wiz8"));
    m_auto->setChecked(true);
    mh->addWidget(m_auto);
    mh->addWidget(m_ascii);
    mh->addWidget(m_binary);
    g6->addWidget(modeLabel, row, 0);
    g6->addWidget(modes, row++, 1);
    m_browser = edit(QStringLiteral("edtwiz15"), grp6);
    addField("lbl_wiz14", QStringLiteral("Kiszolgáló elérése böngészőből:"), m_browser);
    m_testFile = edit(QStringLiteral("edtwiz16"), grp6);
    addField("lbl_wiz15", QStringLiteral("Tesztfájl a kiszolgálón:"), m_testFile);
    m_root = edit(QStringLiteral("edtwiz19"), grp6);
    addField("lbl_wiz19", QStringLiteral("Webfálok helye a szerveren:"), m_root);
    m_webBase = edit(QStringLiteral("edtwiz20"), grp6);
    addField("lbl_wiz21", QStringLiteral("Webfálok helye a böngészőben:"), m_webBase);
    m_passive = new QCheckBox(grp6);
    m_passive->setObjectName(QStringLiteral("chkwiz4"));
    auto *passiveLabel = new QLabel(QStringLiteral("Passzív mód engedélyezve"), grp6);
    passiveLabel->setObjectName(QStringLiteral("lbl_wiz22"));
    passiveLabel->setBuddy(m_passive);
    g6->addWidget(passiveLabel, row, 0);
    g6->addWidget(m_passive, row++, 1);
    m_btnWiz4 = new QPushButton(QStringLiteral("Tesztelés"), grp6);
    m_btnWiz4->setObjectName(QStringLiteral("btn_wiz4"));
    g6->addWidget(m_btnWiz4, row++, 1, Qt::AlignRight);
    v->addWidget(grp6);

    auto *grp9 = new QGroupBox(QStringLiteral("Általános beállítások"), page);
    grp9->setObjectName(QStringLiteral("grp_wiz9"));
    auto *g9 = new QVBoxLayout(grp9);
    m_autoOpen = new QCheckBox(QStringLiteral("Utoljára szerkesztett fájl automatikus megnyitása"), grp9);
    m_autoOpen->setObjectName(QStringLiteral("chk_wiz10"));
    g9->addWidget(m_autoOpen);
    v->addWidget(grp9);

    auto *buttons = new QHBoxLayout;
    m_btnWiz5 = new QPushButton(QStringLiteral("Módosítások mentése"), page);
    m_btnWiz5->setObjectName(QStringLiteral("btn_wiz5"));
    m_btnWiz7 = new QPushButton(QStringLiteral("Kapcsolat bontása"), page);
    m_btnWiz7->setObjectName(QStringLiteral("btn_wiz7"));
    m_btnWiz7->setEnabled(false);
    buttons->addWidget(m_btnWiz5);
    buttons->addWidget(m_btnWiz7);
    v->addLayout(buttons);
    v->addStretch(1);

    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_list->currentItem())
            lstwiz4Change();
    });
    // activated comes from the user's choice and not from setCurrentIndex(), so loading a session
    // does not touch its stored port.
    connect(m_protocol, &QComboBox::activated, this, [this](int index) {
        // a port left at one protocol's usual value follows the choice
        const int port = defaultPort(FtpProtocol(index));
        // A port that equals neither default stays as typed. If the first pass already replaced
        // the text, a match in the second writes the same number again.
        for (FtpProtocol p : {FtpProtocol::Ftp, FtpProtocol::Sftp})
            if (m_port->text() == QString::number(defaultPort(p)))
                m_port->setText(QString::number(port));
    });
    // textEdited fires for typing but not for setText(), so filling the name from a row does not
    // switch the choice to a new session.
    connect(m_name, &QLineEdit::textEdited, this, [this] { m_chkWiz5->setChecked(true); });
    connect(m_btnWiz5, &QPushButton::clicked, this, [this] { btn_wiz5Click(); });
    connect(m_btnWiz6, &QPushButton::clicked, this, &SessionPage::btn_wiz6Click);
    connect(m_btnWiz10, &QPushButton::clicked, this, &SessionPage::btn_wiz10Click);
    connect(m_btnWiz4, &QPushButton::clicked, this, &SessionPage::btn_wiz4Click);
    connect(m_btnWiz7, &QPushButton::clicked, this, &SessionPage::btn_wiz7Click);

    auto &h = m_dialog.hooks(DialogPage::Sessions);
    h.prepare = [this] { prepare(); };
    h.accept = [this] { return accept(); };

    if (!m_store.sessions().isEmpty())
        refreshList();
}

QLineEdit *SessionPage::field(const QString &name) const
{
    return m_page->findChild<QLineEdit *>(name);
}

bool SessionPage::dialogShown() const
{
    return m_dialog.isVisible();
}

// Answers the session names in table order, one per line, and with clear set empties the text
// fields first. Check boxes, radio buttons and the protocol keep their state. The joined text also
// serves as a snapshot: btn_wiz6Click() compares it before and after a deletion. No sessions gives
// an empty string.
QString SessionPage::LoadFTP(bool clear)
{
    if (clear) {
        for (QLineEdit *e : {m_name, m_host, m_user, m_password, m_port, m_timeOut, m_browser, m_testFile,
                             m_root, m_webBase})
            e->clear();
    }
    const Table &t = m_store.sessions();
    if (t.isEmpty())
        return QString();
    QStringList names;
    for (int r = 0; r < t.rowCount(); ++r)
        names << t.cell(r, SessionCol::Name);
    return names.join(u'\n');
}

// An unchanged list is left alone, so its current row and selection survive. Otherwise it is
// refilled and the selection is lost, which is why btn_wiz5Click() and prepare() call selectName()
// afterwards.
void SessionPage::refreshList()
{
    const QString names = LoadFTP(false);
    // Splitting an empty string gives one empty entry, which would show as a blank row, so no
    // names must become an empty list.
    const QStringList lines = names.isEmpty() ? QStringList() : names.split(u'\n');
    QStringList current;
    for (int i = 0; i < m_list->count(); ++i)
        current << m_list->item(i)->text();
    if (current == lines)
        return;
    const QSignalBlocker block(m_list);
    m_list->clear();
    m_list->addItems(lines);
}

// Makes the matching row current without loading its fields, since the signals are blocked; a
// caller that wants them filled must call lstwiz4Change() itself. Without a match the current row
// stays as it was.
void SessionPage::selectName(const QString &name)
{
    for (int i = 0; i < m_list->count(); ++i) {
        if (sameSessionName(m_list->item(i)->text(), name)) {
            const QSignalBlocker block(m_list);
            m_list->setCurrentRow(i);
            return;
        }
    }
}

// Looks the current row's name up in the table and copies its cells into the widgets. If the name
// is not there, the fields stay untouched. Either way the choice ends on the saved-session button,
// so chosenName() then goes by the selected row.
void SessionPage::lstwiz4Change()
{
    QListWidgetItem *item = m_list->currentItem();
    const int row = item ? m_store.sessions().find(item->text(), SessionCol::Name) : -1;
    if (row >= 0) {
        const Table &t = m_store.sessions();
        auto c = [&](int col) { return t.cell(row, col); };
        m_name->setText(c(SessionCol::Name));
        m_chkWiz5->setChecked(true);
        m_host->setText(c(SessionCol::Host));
        m_user->setText(c(SessionCol::User));
        m_password->setText(c(SessionCol::Password));
        m_remember->setChecked(c(SessionCol::RememberPassword) == u"1");
        m_port->setText(c(SessionCol::Port));
        m_timeOut->setText(c(SessionCol::TimeOut));
        // Auto is the fallback for a cell that is neither ascii nor binary, including an empty
        // one.
        m_auto->setChecked(true);
        if (c(SessionCol::TransferMode) == u"ascii")
            m_ascii->setChecked(true);
        else if (c(SessionCol::TransferMode) == u"binary")
            m_binary->setChecked(true);
        m_browser->setText(c(SessionCol::ServerAddress));
        m_testFile->setText(c(SessionCol::TestFile));
        m_root->setText(c(SessionCol::RootFolder));
        m_webBase->setText(c(SessionCol::WebBase));
        m_passive->setChecked(c(SessionCol::Passive) == u"1");
        m_protocol->setCurrentIndex(int(protocolFromCell(c(SessionCol::Protocol))));
        // An empty cell holds no stored choice and leaves the box as it stands.
        if (!c(SessionCol::AutoOpen).isEmpty())
            m_autoOpen->setChecked(c(SessionCol::AutoOpen).startsWith(u'1'));
    }
    m_chkWiz4->setChecked(true);
}

// A list row can be current without being selected, so both are tested. When the new-session
// button is checked or no row is selected, the typed name counts.
QString SessionPage::chosenName() const
{
    QListWidgetItem *item = m_list->currentItem();
    if (m_chkWiz5->isChecked() || !item || !item->isSelected())
        return m_name->text();
    return item->text();
}

// Stops at the first problem, reports it in one message and answers false, so the user sees them
// one at a time. The password is not among the required fields.
bool SessionPage::fieldsComplete()
{
    // The captions double as the field names in the message; the session name has no label of its
    // own and takes the text of its radio button.
    const struct
    {
        QLineEdit *e;
        QString caption;
    } required[] = {{m_name, m_chkWiz5->text()},
                    {m_host, m_lblHost->text()},
                    {m_user, m_lblUser->text()},
                    {m_port, m_lblPort->text()},
                    {m_timeOut, m_lblTimeOut->text()}};
    for (const auto &r : required) {
        if (r.e->text().isEmpty()) {
            m_reporter.ShowM(QStringLiteral("i"), Messages::GM(23) + CRLF + quoted(Messages::LNo(r.caption)));
            return false;
        }
    }
    // "|" separates the fields of a remembered document's line
    if (chosenName().contains(u'|') || m_name->text().contains(u'|')) {
        m_reporter.ShowM(QStringLiteral("i"), Messages::GM(MsgNo::SessionNameBar));
        return false;
    }
    if (!isUsableTestFileName(m_testFile->text(), m_programDir, m_options.ownFileNames())) {
        m_reporter.ShowM(QStringLiteral("i"), Messages::GM(MsgNo::TestFileRefused, {m_testFile->text()}));
        return false;
    }
    return true;
}

// Writes the fields into the row of the chosen name while the dialog is visible. With the dialog
// hidden it skips both the check and the write, just refreshes the list and its selection, and
// answers true. False means an incomplete form and an unchanged table.
bool SessionPage::btn_wiz5Click()
{
    if (dialogShown() && !fieldsComplete())
        return false;
    const QString name = chosenName();
    if (dialogShown()) {
        Table &t = m_store.sessions();
        // A known name overwrites its row, an unknown one goes after the last: with rows 0 to 2,
        // row 3. Typing in the name field selects the new-session button, so an edited name makes
        // another row and the old one remains.
        int row = t.isEmpty() ? 0 : t.find(name, SessionCol::Name);
        if (row < 0)
            row = t.rowCount();
        auto set = [&](int col, const QString &v) { t.setCell(row, col, v); };
        set(SessionCol::Name, name);
        set(SessionCol::Host, m_host->text());
        set(SessionCol::User, m_user->text());
        set(SessionCol::Password, m_password->text());
        set(SessionCol::Port, m_port->text());
        set(SessionCol::TimeOut, m_timeOut->text());
        set(SessionCol::TransferMode, m_auto->isChecked()    ? QStringLiteral("auto")
                                      : m_ascii->isChecked() ? QStringLiteral("ascii")
                                                             : QStringLiteral("binary"));
        set(SessionCol::ServerAddress, OptionTable::DeletePathLastPer(m_browser->text(), false));
        set(SessionCol::TestFile, m_testFile->text());
        set(SessionCol::RememberPassword, m_remember->isChecked() ? QStringLiteral("1") : QString());
        set(SessionCol::RootFolder, OptionTable::DeletePathLastPer(m_root->text(), false));
        set(SessionCol::AutoOpen, m_autoOpen->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        set(SessionCol::WebBase, m_webBase->text());
        set(SessionCol::Passive, m_passive->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        set(SessionCol::Protocol, protocolCell(FtpProtocol(m_protocol->currentIndex())));
    }
    // The new row has to be in the list before selectName() can find it.
    refreshList();
    selectName(name);
    return true;
}

void SessionPage::btn_wiz6Click()
{
    QListWidgetItem *item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    if (!m_reporter.Conf(m_btnWiz6->property("hint").toString()))
        return;
    // The name list before and after shows whether a row really went. If it did not, the
    // connection, fields and list stay as they are.
    const QString before = LoadFTP(false);
    const int row = m_store.sessions().find(item->text(), SessionCol::Name);
    if (row >= 0)
        FilesDelete(m_store.sessions(), row);
    if (LoadFTP(false) != before) {
        m_connection.disconnect(DisconnectSender::Delete);
        LoadFTP(true);
        refreshList();
        const QSignalBlocker block(m_list);
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
    }
}

// The name, check boxes, protocol and transfer mode stay. Port and time-out come from the options
// here, not from the 21 and 15 set in the constructor.
void SessionPage::btn_wiz10Click()
{
    for (QLineEdit *e : {m_host, m_user, m_password, m_browser, m_testFile, m_root, m_webBase})
        e->clear();
    m_port->setText(m_options.OKS(Opt::FTPPort));
    m_timeOut->setText(m_options.OKS(Opt::FTPTimeOut));
}

// Takes the values as they stand in the widgets, saved or not. Port and time-out go out as raw
// text, unchecked. The mode is reduced to one flag, so Auto and binary look the same to the
// receiver.
SessionFields SessionPage::fields() const
{
    SessionFields f;
    f.host = m_host->text();
    f.user = m_user->text();
    f.password = m_password->text();
    f.port = m_port->text();
    f.timeOut = m_timeOut->text();
    f.ascii = m_ascii->isChecked();
    f.protocol = FtpProtocol(m_protocol->currentIndex());
    f.hostLabel = m_lblHost->text();
    f.userLabel = m_lblUser->text();
    return f;
}

// Tests the typed values without saving them. The active page is read before the first Wait(),
// because it is passed to the second one when the test has ended. A success is reported here; on
// failure this method shows nothing itself.
void SessionPage::btn_wiz4Click()
{
    const int page = m_dialog.activePage();
    m_dialog.Wait(m_btnWiz4->text() + QStringLiteral("...") + Messages::GM(20), -1, DialogPage::Waiting);
    const bool ok = m_connection.connectionTest(fields());
    m_dialog.Wait(QString(), page, DialogPage::Waiting);
    if (ok)
        m_reporter.ShowM(QStringLiteral("i"), Messages::GM(41));
}

void SessionPage::btn_wiz7Click()
{
    m_connection.disconnect(DisconnectSender::Button);
}

// The row left from last time is dropped first, so that a current item after selectName() proves
// the session was found. selectName() loads nothing, hence the explicit lstwiz4Change(). Without a
// current session the fields keep what they held.
void SessionPage::prepare()
{
    refreshList();
    {
        // a selection left from an earlier opening is no longer the user's choice
        const QSignalBlocker block(m_list);
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
    }
    const QString current = m_store.currentSession();
    if (!current.isEmpty()) {
        selectName(current);
        if (m_list->currentItem())
            lstwiz4Change();
        else
            LoadFTP(true); // no row to show: the fields show none either
    }
}

// With session A current, the name A saves the fields through btn_wiz5Click() first, as does a
// name given when no session is current; the name B saves nothing and goes on to
// ChangeFTPConnect(). An empty name skips the checks and the saving and is passed on as it is.
bool SessionPage::accept()
{
    const QString name = m_name->text();
    const QString current = m_store.currentSession();
    if (!name.isEmpty()) {
        // Checked before anything is left: an incomplete switch keeps the
        // dialog open and the old session current and connected.
        if (!fieldsComplete())
            return false;
        // A switch stores the fields only when it leaves another session; a
        // new or the current session would otherwise lose what was typed.
        if ((current.isEmpty() || sameSessionName(name, current)) && !btn_wiz5Click())
            return false;
    }
    m_connection.ChangeFTPConnect(name);
    return true;
}

} // namespace xet
