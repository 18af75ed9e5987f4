// The main window keeps the open document's unsaved text in the program
// directory a few seconds after the last change and offers it back at the
// next start.
#include "app/frmmain.h"

#include "editing/pageeditor.h"
#include "editing/qscicodeeditor.h"
#include "editing/recoveryfile.h"
#include "platform/browser/webenginehtmlview.h"
#include "sessions/connection.h"
#include "sessions/sessionstore.h"

#include <QEvent>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

namespace xet {

void TfrmMain::claimRecoveryFile()
{
    // Claiming writes a lock file and flushes it to the disk, which a busy
    // disk makes slow: it runs beside the window's build. Another run on this
    // program directory keeps its own copy there.
    m_recoveryClaim = std::async(std::launch::async, [dir = m_programDir] {
        auto recovery = std::make_unique<RecoveryFile>(dir);
        return recovery->claim() ? std::move(recovery) : std::unique_ptr<RecoveryFile>();
    });
}

void TfrmMain::takeRecoveryClaim()
{
    if (m_recoveryClaim.valid())
        m_recovery = m_recoveryClaim.get();
}

void TfrmMain::wireRecovery()
{
    m_recoveryTimer = new QTimer(this);
    m_recoveryTimer->setObjectName(QStringLiteral("recoveryTimer"));
    m_recoveryTimer->setSingleShot(true);
    m_recoveryTimer->setInterval(RecoveryFile::DelayMs);
    connect(m_recoveryTimer, &QTimer::timeout, this, [this] {
        // A page query waits in a loop of its own; inside another one (a
        // transfer, a dialog) it waits for the next quiet moment.
        if (m_pg->currentIndex() == 1 && QThread::currentThread()->loopLevel() > 1) {
            m_recoveryTimer->start();
            return;
        }
        keepRecovery();
    });
    // the editors, made on first use, connect their own changes
    connect(m_pageEditor.get(), &PageEditor::editsDropped, this, [this] { dropRecovery(); });
}

void TfrmMain::scheduleRecovery()
{
    if (m_recoveryTimer && m_closeState == CloseState::Open)
        m_recoveryTimer->start();
}

void TfrmMain::keepRecovery()
{
    takeRecoveryClaim();
    // the last run's copy stays as it is until it is back in the editor
    if (!m_recovery || m_restoring)
        return;
    m_recoveryTimer->stop();
    const QString document = m_pageEditor->currentDocument();
    RecoveredEdit edit;
    edit.session = sessions().currentSession();
    edit.document = document;
    bool modified = false;
    // "a" is the offline copy of a page: no document of its own
    if (!document.isEmpty() && document != u"a" && !edit.session.isEmpty()) {
        if (m_pg->currentIndex() == 2 && !m_pageEditor->codeDocumentAddress().isEmpty()) {
            modified = m_synedit->isModified();
            edit.kind = QStringLiteral("2");
            if (modified)
                edit.text = m_synedit->text();
        } else if (m_pg->currentIndex() == 1) {
            // text typed into the source pane is the page's whole source
            const bool pane = m_pageEditor->sourcePaneModified();
            modified = pane || m_pageEditor->visualModified();
            edit.kind = QStringLiteral("1");
            if (modified)
                edit.text = pane ? m_synCode->text() : m_pageEditor->visualSourceText();
            // as the visual save writes it; the browser's own text when the source is not at hand
            if (modified && edit.text.isEmpty())
                edit.text = m_wb->pageSource();
        }
    }
    if (!modified) {
        dropRecovery();
        return;
    }
    // the save after a restore compares the server's copy with what the edit began from
    const OpenedDigest opened = m_pageEditor->openedDigest();
    edit.openedSize = opened.size;
    edit.openedSha256 = opened.sha256;
    const QString key = edit.session + u'\n' + edit.document + u'\n'
                        + QString::fromLatin1(edit.openedSha256.toHex()) + u'\n' + edit.text;
    if (key == m_recoveryWritten && m_recovery->exists())
        return;
    QString error;
    if (m_recovery->write(edit, &error)) {
        m_recoveryWritten = key;
        m_recoveryFailureShown = false;
        return;
    }
    // The user counts on the copy: said once, not at every pause in typing,
    // and again only after a copy was written in between.
    m_recoveryWritten.clear();
    if (!m_recoveryFailureShown && m_closeState == CloseState::Open) {
        m_recoveryFailureShown = true;
        ShowM(QStringLiteral("w"),
              Messages::GM(MsgNo::RecoveryNotWritten,
                           {m_recovery->path(), CRLF + GM(88) + u' ' + error, CRLF + CRLF}));
    }
}

void TfrmMain::dropRecovery()
{
    takeRecoveryClaim();
    if (m_restoring)
        return;
    if (m_recoveryTimer)
        m_recoveryTimer->stop();
    m_recoveryWritten.clear();
    if (m_recovery)
        m_recovery->remove();
}

void TfrmMain::offerRecovery()
{
    // with no copy left by an earlier run the claim need not be waited for
    if (!m_recovery && !RecoveryFile(m_programDir).exists())
        return;
    takeRecoveryClaim();
    if (!m_recovery || !m_recovery->exists())
        return;
    const std::optional<RecoveredEdit> edit = m_recovery->read();
    if (!edit || edit->session.isEmpty() || sessions().sessions().find(edit->session, SessionCol::Name) < 0) {
        // not ours to offer: kept for the user, out of the way of the next copy
        m_recovery->keepAside();
        return;
    }
    const QString where = edit->session + QStringLiteral(": ") + edit->document;
    if (!Conf(Messages::GM(157, {CRLF + where, CRLF + CRLF}), true)) {
        dropRecovery();
        return;
    }
    m_restoring = true;
    if (sessions().currentSession() != edit->session)
        ChangeFTPConnect(edit->session);
    bool restored = false;
    if (sessions().currentSession() == edit->session) {
        // Restored into the code view: the text is the document's whole
        // source, and there it is exactly what the user gets saved.
        m_files.AddFileToList(edit->document + QStringLiteral("|2"));
        const int row = m_files.find(edit->document);
        if (row >= 0) {
            m_files.select(row);
            m_pageEditor->OpenPage(edit->document, QStringLiteral("2"));
        }
        if (m_pg->currentIndex() == 2 && m_pageEditor->currentDocument() == edit->document
            && !m_pageEditor->codeDocumentAddress().isEmpty()) {
            QsciScintilla &ed = m_synedit->editor();
            ed.beginUndoAction();
            ed.selectAll();
            ed.replaceSelectedText(edit->text);
            ed.endUndoAction();
            ed.setModified(true);
            restored = true;
            // What the server has now is what the edit began from only when
            // the copy says so; otherwise the save shows both and asks.
            const OpenedDigest began{edit->openedSize, edit->openedSha256};
            if (!began.known() || m_pageEditor->openedDigest() != began)
                m_pageEditor->setOpenedDigest(began);
        }
    }
    m_restoring = false;
    if (m_closeState != CloseState::Open)
        return; // closed meanwhile: offered again at the next start
    if (!restored) {
        const QString kept = m_recovery->keepAside();
        m_recoveryWritten.clear();
        ShowM(QStringLiteral("w"), Messages::GM(158, {CRLF + kept}));
        return;
    }
    keepRecovery();
}

} // namespace xet
