/*
 * Runs one non-modal window with two panels, of which ShowWebBrowser shows one: a browser with an
 * address line, or a list of saved states with a browser that previews the selected one. For the
 * history it fills m_states and the combo box in the same order, so a combo index is also an index
 * into m_states. Selecting an entry loads its file into the second browser; restoring reads that
 * file again, decodes it and hands the text to the restore callback with the session and document
 * given to bindTo. bindTo therefore has to be called before a restore can name its target.
 */
#include "history/frmbrowsers.h"

#include "core/messages.h"
#include "core/reporter.h"
#include "core/shell.h"
#include "platform/browser/webenginehtmlview.h"
#include "platform/textcodec.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace xet {

namespace {
QAction *makeAction(QWidget *owner, const char *name, const char *caption, const char *hint,
                    const QKeySequence &key = {})
{
    auto *a = new QAction(QString::fromUtf8(caption), owner);
    a->setObjectName(QString::fromLatin1(name));
    const QString h = QString::fromUtf8(hint);
    // The hint is split at the first '|': "Leállítás|Dokumentum töltődésének leállítása" gives the
    // tool tip "Leállítás" and the rest as the status bar text.
    a->setToolTip(h.section(u'|', 0, 0));
    a->setStatusTip(h.section(u'|', 1));
    if (!key.isEmpty())
        a->setShortcut(key);
    // Adding the action to the window makes its shortcut work there even when no toolbar holds it,
    // as with Escape and F1.
    owner->addAction(a);
    return a;
}
} // namespace

TfrmBrowsers::TfrmBrowsers(Reporter &reporter, Shell &shell, QWidget *parent)
    : QDialog(parent), m_reporter(reporter), m_shell(shell)
{
    setObjectName(QStringLiteral("frmBrowsers"));
    setModal(false);
    resize(886, 412);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    m_pnl1 = new QWidget(this);
    m_pnl1->setObjectName(QStringLiteral("pnl1"));
    auto *v1 = new QVBoxLayout(m_pnl1);
    v1->setContentsMargins(0, 0, 0, 0);
    m_address = new QComboBox(m_pnl1);
    m_address->setObjectName(QStringLiteral("lstaddress"));
    m_address->setEditable(true);
    // Enter does not add the typed text to the list; addresses get in through documentComplete and
    // ShowWebBrowser, which both look for duplicates first.
    m_address->setInsertPolicy(QComboBox::NoInsert);
    v1->addWidget(m_address);
    m_wb = std::make_unique<WebEngineHtmlView>(m_pnl1);
    m_wb->widget()->setObjectName(QStringLiteral("wb"));
    v1->addWidget(m_wb->widget(), 1);
    v->addWidget(m_pnl1, 1);

    m_pnl2 = new QWidget(this);
    m_pnl2->setObjectName(QStringLiteral("pnl2"));
    auto *v2 = new QVBoxLayout(m_pnl2);
    v2->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(m_pnl2);
    tb->setObjectName(QStringLiteral("tbhistory"));
    m_states_list = new QComboBox(tb);
    m_states_list->setObjectName(QStringLiteral("lst_his1"));
    m_states_list->setMaxVisibleItems(20);
    m_states_list->setMinimumContentsLength(40);
    m_states_list->setToolTip(
        QStringLiteral("Előző állapotok: Utolsó módosítás dátuma [Fájlméret byte-ban] (fájlnév)"));
    tb->addWidget(m_states_list);
    QAction *restoreAction
        = makeAction(this, "mi_restore", "Visszaállítás",
                     "Visszaállítás|Az aktuális dokumentumot lecseréli az itt kiválasztott állapotra. A "
                     "művelet Ctrl+Z-vel visszavonható, Ctrl+S-el menthető");
    tb->addAction(restoreAction);
    tb->addSeparator();
    QAction *stop = makeAction(this, "mi_stop", "Leállítás", "Leállítás|Dokumentum töltődésének leállítása");
    QAction *refresh
        = makeAction(this, "mi_refresh", "Frissítés", "Frissítés|Dokumentum tartalmának újraolvasása");
    tb->addAction(stop);
    tb->addAction(refresh);
    tb->addSeparator();
    QAction *openDir = makeAction(this, "mi_opendir", "Backup könyvtár",
                                  "Backup könyvtár|A korábbi állapotokat tartalmazó könyvtár megnyitása");
    tb->addAction(openDir);
    v2->addWidget(tb);
    m_wb2 = std::make_unique<WebEngineHtmlView>(m_pnl2);
    m_wb2->widget()->setObjectName(QStringLiteral("wb2"));
    v2->addWidget(m_wb2->widget(), 1);
    v->addWidget(m_pnl2, 1);

    m_status = new QStatusBar(this);
    v->addWidget(m_status);

    // Escape goes through close(), so closeEvent gets to stop running loads.
    QAction *close = makeAction(this, "miclose", "", "", QKeySequence(Qt::Key_Escape));
    QAction *help = makeAction(this, "mihelp", "", "", QKeySequence(Qt::Key_F1));
    connect(close, &QAction::triggered, this, &QDialog::close);
    connect(help, &QAction::triggered, this, [this] {
        if (showHelp)
            showHelp(historyShown() ? QStringLiteral("backup.html") : QStringLiteral("test.html"));
    });
    connect(restoreAction, &QAction::triggered, this, &TfrmBrowsers::mi_restoreExecute);
    connect(stop, &QAction::triggered, this, [this] {
        if (m_wb2->busy())
            m_wb2->stop();
    });
    connect(refresh, &QAction::triggered, this, [this] { m_wb2->refresh(); });
    // m_folder stays empty until a history has been opened, and until then there is nothing to
    // open.
    connect(openDir, &QAction::triggered, this, [this] {
        if (!m_folder.isEmpty())
            m_shell.openFolder(m_folder);
    });
    connect(m_states_list, &QComboBox::currentIndexChanged, this, [this] { lst_his1Change(); });
    connect(m_address->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { m_wb->navigate(m_address->currentText()); });
    // The address reported by the page is listed whatever the success flag says; it can differ
    // from the typed one, for example after a redirect.
    connect(m_wb.get(), &HtmlView::documentComplete, this, [this](const QString &address, bool) {
        m_wb->focusPage();
        if (m_address->findText(address) < 0)
            m_address->insertItem(0, address);
    });
    // Both browsers write to the one status bar, so the latest text replaces the other's.
    for (WebEngineHtmlView *view : {m_wb.get(), m_wb2.get()})
        connect(view, &HtmlView::statusTextChanged, m_status,
                [this](const QString &t) { m_status->showMessage(t); });
    m_pnl2->hide();
}

// Defaulted here because the unique_ptr members need the complete WebEngineHtmlView, which the
// header only declares.
TfrmBrowsers::~TfrmBrowsers() = default;

void TfrmBrowsers::bindTo(const QString &session, const QString &document)
{
    m_session = session;
    m_document = document;
}

bool TfrmBrowsers::historyShown() const
{
    // isVisibleTo answers for the panel relative to this window, so the result is right even while
    // the window itself is hidden.
    return m_pnl2->isVisibleTo(this);
}

bool TfrmBrowsers::ShowWebBrowser(const QString &argument, Kind kind, const QString &caption,
                                  const QString &f1Hint)
{
    setWindowTitle(QString());
    m_pnl1->setVisible(kind == TestView);
    m_pnl2->setVisible(kind == History);
    QString title = caption;
    if (kind == TestView) {
        m_wb->navigate(argument);
        if (m_address->findText(argument) < 0)
            m_address->insertItem(0, argument);
        m_address->setCurrentIndex(m_address->findText(argument));
    } else {
        // "/b/|a.html" gives the folder "/b/" and the name "a.html". The two are joined without a
        // separator, so the folder has to end with a slash.
        const QString folder = argument.section(u'|', 0, 0);
        const QString name = argument.section(u'|', 1);
        if (name.isEmpty() || !QFileInfo(folder + name).isFile()) {
            m_reporter.ShowM(QStringLiteral("i"),
                             Messages::GM(143, {QStringLiteral("\r\n") + folder + name}));
            return false;
        }
        m_folder = folder;
        m_states = backupStates(folder, name);
        // Clearing and filling the combo box changes its current index, and each change would
        // start a load through lst_his1Change. The blocker lasts to the end of this branch.
        const QSignalBlocker block(m_states_list);
        m_states_list->clear();
        for (const BackupState &s : std::as_const(m_states))
            m_states_list->addItem(s.entry);
    }
    setWindowTitle(title + QStringLiteral(" (") + f1Hint + u')');
    if (isHidden())
        show();
    if (kind == History) {
        // The first item added is already current, so this call normally emits no signal; the
        // newest state is loaded by the explicit call after it.
        m_states_list->setCurrentIndex(0);
        lst_his1Change();
    }
    return true;
}

void TfrmBrowsers::lst_his1Change()
{
    // The index is -1 while the list is empty, hence the range check before m_states is read.
    const int i = m_states_list->currentIndex();
    if (i >= 0 && i < m_states.size())
        m_wb2->navigate(QUrl::fromLocalFile(m_states.at(i).path).toString());
}

// Takes the text from the file on disk, not from the preview, so nothing the browser did to the
// page gets into the restored document.
void TfrmBrowsers::mi_restoreExecute()
{
    const int i = m_states_list->currentIndex();
    if (i < 0 || i >= m_states.size())
        return;
    QFile f(m_states.at(i).path);
    // When the file cannot be read, the window stays open after the message, so another state can
    // be chosen.
    if (!f.open(QIODevice::ReadOnly)) {
        m_reporter.ShowM(QStringLiteral("e"), Messages::GM(0) + QStringLiteral("\r\n\r\n") + Messages::GM(88)
                                                  + QStringLiteral("\r\n") + f.errorString());
        return;
    }
    // the state is the server's bytes: its own encoding, as the code view reads it
    const QString text = TextCodec::decodeServer(f.readAll(), nullptr);
    if (restore)
        restore(m_session, m_document, text);
    close();
}

void TfrmBrowsers::closeEvent(QCloseEvent *event)
{
    // Closing a dialog only hides it by default, so a load would run on unseen. Both browsers are
    // checked, since the one in the hidden panel can still be loading.
    for (WebEngineHtmlView *view : {m_wb.get(), m_wb2.get()})
        if (view->busy())
            view->stop();
    QDialog::closeEvent(event);
}

} // namespace xet
