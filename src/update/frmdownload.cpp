/*
 * Shows a non-modal log window for downloads, with a progress bar and a button that opens the
 * backup folder. Callers push in the text, the byte counts and the folder, and the log and bar
 * repaint at once so that they stay current while a caller is busy.
 */
#include "update/frmdownload.h"

#include "core/messages.h"
#include "core/shell.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace xet {

TfrmDownload::TfrmDownload(Shell &shell, QWidget *mainWindow)
    : QDialog(mainWindow), m_shell(shell), m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmDownload"));
    setWindowTitle(Messages::GM(105));
    setModal(false);
    setFont(QFont(QStringLiteral("Arial"), 8));
    resize(419, 137);
    auto *v = new QVBoxLayout(this);
    m_info = new QPlainTextEdit(this);
    m_info->setObjectName(QStringLiteral("info"));
    m_info->setReadOnly(true);
    m_info->setLineWrapMode(QPlainTextEdit::NoWrap);
    v->addWidget(m_info, 1);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->hide();
    v->addWidget(m_progress);
    auto *h = new QHBoxLayout;
    m_btn2 = new QPushButton(Messages::GM(111), this);
    m_btn2->setObjectName(QStringLiteral("btn2"));
    auto *btn1 = new QPushButton(Messages::GM(92), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    h->addWidget(m_btn2);
    h->addStretch(1);
    h->addWidget(btn1);
    v->addLayout(h);
    m_btn2->hide();
    connect(btn1, &QPushButton::clicked, this, &QDialog::close);
    // The folder is read at the click, so the button opens the one last given to setBackupButton.
    connect(m_btn2, &QPushButton::clicked, this, [this] { m_shell.openFolder(m_folder); });
}

void TfrmDownload::report(const QString &text)
{
    // each report starts a new line of the log
    m_info->appendPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_info->repaint();
}

void showDownloadProgress(QProgressBar *bar, qint64 received, qint64 total)
{
    // A maximum of 0 makes Qt draw the busy bar. A known length is scaled to thousandths, because
    // the bar holds an int and byte counts are 64-bit: 3 MB of 12 MB gives 250.
    bar->setMaximum(total > 0 ? 1000 : 0);
    bar->setValue(total > 0 ? int(received * 1000 / total) : 0);
    bar->show();
    bar->repaint();
}

void TfrmDownload::progress(qint64 received, qint64 total)
{
    showDownloadProgress(m_progress, received, total);
    if (total > 0 && received >= total)
        m_progress->hide();
}

void TfrmDownload::setBackupButton(bool visible, const QString &folder)
{
    m_folder = folder;
    m_btn2->setVisible(visible);
    m_btn2->setToolTip(folder);
}

QString TfrmDownload::logText() const
{
    return m_info->toPlainText();
}

void TfrmDownload::showEvent(QShowEvent *event)
{
    // Centres on the main window at each showing: with its left edge at 100 and width 800, a 419
    // wide dialog goes to 100 + 400 - 209 = 291.
    if (m_main) {
        const QRect g = m_main->geometry();
        move(g.left() + g.width() / 2 - width() / 2, g.top() + g.height() / 2 - height() / 2);
    }
    QDialog::showEvent(event);
}

} // namespace xet
