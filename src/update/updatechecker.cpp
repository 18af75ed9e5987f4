/*
 * Asks the web site for a later version, offers it on the dialog's update page and installs it
 * when the page is accepted. CheckUpdateStart sends the request, answered takes the reply,
 * CheckUpdate judges the text and opens the page, and accept runs the installer and then ends the
 * program. m_reply marks the one request whose answer counts, while m_offer and the memo's tooltip
 * hold the pending offer. m_askedByUser decides whether failures and a missing update are
 * reported; the check at start stays silent about both. A running install blocks new checks and
 * offers.
 */
#include "update/updatechecker.h"

#include "core/hooks.h"
#include "core/messages.h"
#include "core/reporter.h"
#include "core/siteconfig.h"
#include "dialog/dialoggeometry.h"
#include "dialog/frminput.h"
#include "settings/optiontable.h"
#include "update/downloader.h"
#include "update/frmdownload.h"
#include "update/updatecheck.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace xet {

// m_installer is built from the member m_programDir, as the parameter has been moved from by then,
// so m_programDir must stay declared before it.
UpdateChecker::UpdateChecker(TfrmInput &input, Downloader &downloader, OptionTable &options,
                             Reporter &reporter, Shell &shell, QString programDir, QString versionText)
    : QObject(&input), m_input(input), m_downloader(downloader), m_options(options), m_reporter(reporter),
      m_shell(shell), m_programDir(std::move(programDir)), m_versionText(std::move(versionText)),
      m_installer(m_programDir, options, downloader, shell), m_net(new QNetworkAccessManager(this))
{
    endProgram = [] { QCoreApplication::exit(0); };
    buildPage();

    m_installer.hooks.addLine = [this](const QString &text) {
        // Text goes in at the cursor, which a click in the memo may have moved; the second move
        // keeps the new line in view.
        m_mupd->moveCursor(QTextCursor::End);
        m_mupd->insertPlainText(QStringLiteral("\n") + text);
        m_mupd->moveCursor(QTextCursor::End);
        m_mupd->repaint();
    };
    m_installer.hooks.append = [this](const QString &text) {
        // Lets the window react during an install. User input can therefore arrive in the middle
        // of it, which is why accept and the checks ask busy().
        QCoreApplication::processEvents();
        m_mupd->moveCursor(QTextCursor::End);
        m_mupd->insertPlainText(text);
        m_mupd->moveCursor(QTextCursor::End);
        m_mupd->setFocus();
        m_input.repaint();
    };
    m_installer.hooks.backupCheckVisible = [this](bool visible) { m_chkUpd1->setVisible(visible); };
    m_installer.hooks.backupCheckTicked = [this] { return m_chkUpd1->isChecked(); };

    TfrmInput::PageHooks &h = m_input.hooks(DialogPage::Update);
    h.accept = [this] { return accept(); };
    // Ticking the box changes nothing by itself; the option is written when this hook runs.
    h.finished = [this] { m_options.OBI(Opt::CheckAtStart, m_chkopt10->isChecked() ? 1 : 0); };
    h.canClose = [this] { return !m_installer.busy(); };
    m_installer.setRunningVersion(m_versionText);
}

void UpdateChecker::buildPage()
{
    QWidget *page = m_input.page(DialogPage::Update);
    auto *header = new QLabel(Messages::GM(128), page);
    header->setObjectName(QStringLiteral("pupd1"));
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setFrameShape(QFrame::Panel);
    header->setAlignment(Qt::AlignCenter);
    header->setMinimumHeight(24);

    m_lblupd1 = new QLabel(page);
    m_lblupd1->setObjectName(QStringLiteral("lblupd1"));
    m_lblupd1->setWordWrap(true);

    m_mupd = new QPlainTextEdit(page);
    m_mupd->setObjectName(QStringLiteral("mupd"));
    m_mupd->setReadOnly(true);
    m_mupd->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_mupd->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_mupd->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    m_chkopt10 = new QCheckBox(QStringLiteral("Frissítések automatikus keresése induláskor"), page);
    m_chkopt10->setObjectName(QStringLiteral("chkopt10"));

    m_chkUpd1 = new QCheckBox(QStringLiteral("Felülírt állományok előző állapotának megtekintése"), page);
    m_chkUpd1->setObjectName(QStringLiteral("chk_upd1"));
    m_chkUpd1->setChecked(true);
    m_chkUpd1->setToolTip(
        QStringLiteral("Megnyitja a Backup könyvtárat (Biztonsági másolat a meglévő programfájlokról)"));
    m_chkUpd1->hide();

    m_progress = new QProgressBar(page);
    m_progress->setObjectName(QStringLiteral("pbupd"));
    m_progress->hide();

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(header);
    layout->addWidget(m_lblupd1);
    layout->addWidget(m_mupd, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_chkopt10);
    layout->addWidget(m_chkUpd1);
}

QString UpdateChecker::pendingFile() const
{
    // The memo's tooltip doubles as the store for the offered archive's name, so clearing it
    // withdraws the offer.
    return m_mupd->toolTip();
}

void UpdateChecker::checkAtStart()
{
    CheckUpdateStart(false);
}

void UpdateChecker::mi_help10Click()
{
    CheckUpdateStart(true);
}

void UpdateChecker::CheckUpdateStart(bool askedByUser)
{
    if (m_installer.busy())
        return; // the page shows the install; its offer must stay as it is
    // The old offer goes before the new request is sent, so accept cannot install it while the
    // answer is pending.
    m_mupd->setToolTip(QString());
    m_offer = UpdateAnswer{};
    m_askedByUser = askedByUser;
    const QString address = updateCheckAddress(siteBase ? siteBase() : programSiteBase());
    if (logLine)
        logLine(address);
    // A newer check replaces one still waiting for its answer.
    if (m_reply) {
        QNetworkReply *old = m_reply;
        m_reply = nullptr;
        // Disconnected before abort(), which emits finished and would otherwise run answered for
        // the old reply. Since answered no longer sees it, it is freed here.
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(answerTimeoutMs);
    QNetworkReply *reply = m_net->get(request);
    m_reply = reply;
    m_answerTooLarge = false;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        // Checks the announced length as well as the received bytes, so an oversized answer can be
        // cut early; an unknown total is -1 and never trips the limit.
        if (reply == m_reply && (received > MaxAnswerBytes || total > MaxAnswerBytes)) {
            // Set before abort(), because answered runs inside that call and reads the flag.
            m_answerTooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { answered(reply); });
}

void UpdateChecker::answered(QNetworkReply *reply)
{
    reply->deleteLater();
    // A reply that is no longer current is only freed: its text is dropped and checkFinished is
    // not emitted for it.
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    const bool ok = reply->error() == QNetworkReply::NoError && !m_answerTooLarge;
    const QString text = ok ? QString::fromUtf8(reply->read(MaxAnswerBytes)) : QString();
    if (!ok && m_askedByUser) {
        const QString why
            = m_answerTooLarge ? Messages::GM(148, {QString::number(MaxAnswerBytes)}) : reply->errorString();
        m_reporter.ShowM(QStringLiteral("e"), Messages::GM(0) + CRLF + Messages::GM(88) + u' ' + why);
    } else {
        // A failed check at start also comes here, with an empty text that CheckUpdate ignores.
        CheckUpdate(text);
    }
    emit checkFinished();
}

void UpdateChecker::CheckUpdate(const QString &text)
{
    if (text.trimmed().isEmpty() || m_installer.busy())
        return;
    const auto answer = parseUpdateAnswer(text);
    // The file name is checked before it becomes part of the offer. An answer naming the running
    // version is valid too, but falls through to the part for no later version.
    const bool valid = answer && parseVersion(answer->version) && isSafeArchiveName(answer->file);
    if (valid && isNewerVersion(m_versionText, answer->version)) {
        m_lblupd1->setText(Messages::GM(131, {QStringLiteral("\n"), QStringLiteral("F1")}));
        m_mupd->setToolTip(answer->file);
        m_offer = *answer;
        m_mupd->setPlainText(updateMemoText(*answer, updateBase ? updateBase() : downloadBaseAddress()));
        m_chkUpd1->hide();
        // Reloaded from the option at each opening, so the finished hook does not write back an
        // outdated tick.
        m_chkopt10->setChecked(m_options.OKI(Opt::CheckAtStart) == 1);
        m_input.OpenWiz(DialogPage::Update, 300, 295, Messages::GM(128));
        return;
    }
    if (!m_askedByUser)
        return;
    if (!valid) {
        // Not an answer of the web site (an error page, a broken file): say so.
        const QString first = text.trimmed().section(u'\n', 0, 0).left(200);
        m_reporter.ShowM(QStringLiteral("e"), Messages::GM(0) + CRLF + Messages::GM(88) + u' ' + first);
        return;
    }
    if (m_reporter.Conf(Messages::GM(134, {CRLF + CRLF}), true))
        call(showAbout);
}

// Returns true only when the installer reports success; without a pending file, or during another
// install, it does nothing.
bool UpdateChecker::accept()
{
    const QString file = pendingFile();
    if (file.isEmpty() || m_installer.busy())
        return false;
    // One install at a time: the page's buttons rest while it runs (Enter and
    // Esc reach the dialog anyway; the installer and canClose refuse them).
    QList<QPushButton *> buttons;
    // Only buttons enabled at this moment are remembered, so one that was already disabled is not
    // switched on afterwards.
    for (const char *name : {"btnwiz1", "btnwiz2", "btnwiz9"}) {
        if (auto *b = m_input.findChild<QPushButton *>(QLatin1String(name)); b && b->isEnabled()) {
            b->setEnabled(false);
            buttons << b;
        }
    }
    // The downloader is shared, so its progress hook is borrowed for this install and put back
    // afterwards, whatever the result; later downloads then report where they did before.
    const auto savedProgress = m_downloader.hooks.progress;
    m_downloader.hooks.progress
        = [this](qint64 received, qint64 total) { showDownloadProgress(m_progress, received, total); };
    UpdateAnswer offer = m_offer;
    offer.file = file;
    const bool started = m_installer.install(offer);
    m_downloader.hooks.progress = savedProgress;
    m_progress->hide();
    for (QPushButton *b : std::as_const(buttons))
        b->setEnabled(true);
    // By now the buttons and the hook are restored, so after a refused or failed install the
    // program simply goes on and the offer can be accepted again.
    if (!started)
        return false;
    call(endProgram);
    return true;
}

} // namespace xet
