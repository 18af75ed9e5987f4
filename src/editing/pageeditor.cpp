#include "editing/pageeditor.h"

#include "core/hooks.h"
#include "core/messages.h"
#include "core/reporter.h"
#include "documents/documentlist.h"
#include "editing/addressmap.h"
#include "editing/codeeditor.h"
#include "editing/linediff.h"
#include "platform/browser/htmlview.h"
#include "platform/ftp/ftpclient.h"
#include "platform/ftp/ftperror.h"
#include "sessions/connection.h"
#include "sessions/sessionstore.h"
#include "settings/optiontable.h"

#include <QCryptographicHash>
#include <QHash>
#include <QScopeGuard>
#include <QTimer>

namespace xet {

namespace {
const QString kInfo = QStringLiteral("i");
const QString kError = QStringLiteral("e");
} // namespace

PageEditor::PageEditor(HtmlView &wb, CodeEditor &synedit, CodeEditor &synCode, SessionConnection &connection,
                       SessionStore &store, OptionTable &options, DocumentList &files, Reporter &reporter,
                       QObject *parent)
    : QObject(parent), m_wb(wb), m_synedit(synedit), m_synCode(synCode), m_connection(connection),
      m_store(store), m_options(options), m_files(files), m_reporter(reporter)
{
    connect(&m_wb, &HtmlView::downloadBegin, this, &PageEditor::wbDownloadBegin);
    connect(&m_wb, &HtmlView::progressChanged, this, &PageEditor::wbProgressChange);
    connect(&m_wb, &HtmlView::downloadComplete, this, &PageEditor::wbDownloadComplete);
    // a session change puts "-" in the title
    connect(&m_connection, &SessionConnection::sessionChanged, this, [this] { m_title.clear(); });
}

int PageEditor::page() const
{
    return hooks.activePage ? hooks.activePage() : ViewPage::Info;
}

QString PageEditor::offlineCaption()
{
    return Messages::GM(135, {QStringLiteral(" ") + Messages::GM(136) + CRLF, CRLF + CRLF, CRLF,
                              QStringLiteral("Ctrl+A"), QStringLiteral("Ctrl+C")});
}

QString PageEditor::offlineDetail()
{
    return Messages::GM(135, {CRLF, CRLF + CRLF, CRLF, QStringLiteral("Ctrl+A"), QStringLiteral("Ctrl+C")});
}

bool PageEditor::sourcePaneModified() const
{
    return page() == ViewPage::Visual && m_sourcePane && m_synCode.isModified();
}

bool PageEditor::ActFileisReal(const QString &name, bool report)
{
    return AddressMap::ActFileisReal(name, report, m_wb.locationAddress(), m_openedWebAddress, m_reporter);
}

QString PageEditor::ShowCode(bool fromSourcePane, bool plainText)
{
    if (fromSourcePane)
        return m_synCode.text();
    return plainText ? m_wb.pageText() : visualSourceText();
}

QString PageEditor::visualRefusal() const
{
    return Messages::GM(12) + CRLF + Messages::GM(88) + CRLF + m_visualError;
}

QString PageEditor::visualSourceText()
{
    if (visualFailed())
        return QString();
    const std::shared_ptr<const HtmlNode> tree = m_wb.sharedDocumentTree();
    if (!tree)
        return m_wb.pageSource();
    return m_visualDoc.save(*tree).text;
}

std::optional<VisualDocument::Save> PageEditor::visualUpload(const QString &documentAddress)
{
    if (visualFailed()) {
        m_reporter.ShowM(QStringLiteral("e"), visualRefusal());
        return std::nullopt;
    }
    const std::shared_ptr<const HtmlNode> tree = m_wb.sharedDocumentTree();
    if (!tree) {
        // a page busy with its own script is not a missing page
        if (m_wb.queryTimedOut())
            m_reporter.ShowM(kError, Messages::GM(MsgNo::PageDidNotAnswer));
        else
            m_reporter.ShowM(kInfo, Messages::GM(12));
        return std::nullopt;
    }
    VisualDocument::Save save = m_visualDoc.save(*tree);
    if (!m_visualDoc.hasServerCopy()) {
        // no file read at opening: written the way a new file would be
        const TextFormat format = visualFormat();
        save.bytes = encodeServerFile(restoreLineEnds(save.text, format), format, true).bytes;
    }
    if (save.kind == VisualDocument::Save::Unmapped) {
        // never a silent rewrite: what the server's copy would become
        const QString changes = LineDiff::unified(m_visualDoc.serverText(), save.text);
        if (!m_reporter.prompter().confirmDetails(
                BoxTitle::Confirmation, Messages::GM(37) + CRLF + Messages::GM(27, {documentAddress}),
                changes))
            return std::nullopt;
    }
    return save;
}

void PageEditor::syncVisualDocument()
{
    if (m_visualBytes.isEmpty() || !m_visualSource.refusal.isEmpty()) {
        if (m_visualDoc.hasServerCopy())
            m_visualDoc.clear();
        return;
    }
    if (!m_visualDoc.hasServerCopy() || m_visualDoc.serverBytes() != m_visualBytes
        || m_visualDoc.serverText() != m_visualSource.text
        || m_visualDoc.format().charset != m_visualSource.format.charset)
        m_visualDoc.setServerCopy(m_visualBytes, m_visualSource.text, m_visualSource.format);
}

void PageEditor::sourcePaneUploaded(const QByteArray &bytes)
{
    m_visualBytes = bytes;
    const QByteArray charset = m_visualSource.format.charset;
    m_visualSource = decodeServerFile(bytes);
    // the page keeps the charset it was written in
    if (!charset.isEmpty() && m_visualSource.format.charset != charset) {
        if (auto text = decodeInCharset(bytes, charset)) {
            m_visualSource.text = *text;
            m_visualSource.format.charset = charset;
        }
    }
    syncVisualDocument();
}

void PageEditor::visualUploaded(const VisualDocument::Save &save)
{
    // what the server has now is the file the next save starts from
    if (save.kind != VisualDocument::Save::Same) {
        m_visualBytes = save.bytes;
        m_visualSource.text = save.text;
        m_visualSource.refusal.clear();
        if (m_visualSource.format.charset.isEmpty())
            m_visualSource.format = visualFormat();
        m_visualMixedLineEnds = hasMixedLineEnds(save.text);
    }
    m_visualDoc.saved(save);
    // the page as it was read for the save is the saved state
    m_savedDigest = save.digest;
    keepSavedSource(QString());
    // the new source's tree is made once the window is idle again, not
    // while the user waits for the save
    QTimer::singleShot(0, this, [this] { m_visualDoc.prepare(); });
}

bool PageEditor::setVisualSource(const QString &source)
{
    if (!m_wb.hasDocument() || visualFailed() || !m_wb.setDocumentSource(source))
        return false;
    m_visualDoc.setSource(source);
    if (const std::shared_ptr<const HtmlNode> tree = m_wb.sharedDocumentTree())
        m_visualDoc.setShown(*tree);
    return true;
}

void PageEditor::visualSavedAsShown()
{
    keepSavedSource(m_wb.pageSource());
    const std::shared_ptr<const HtmlNode> tree = m_wb.sharedDocumentTree();
    m_savedDigest = tree ? std::optional<quint64>(tree->digest) : std::nullopt;
}

bool PageEditor::visualChangedSinceSaved()
{
    // the tree's digest, read cheaply; the browser's whole serialisation only
    // when the saved state is known as text alone
    if (m_savedDigest) {
        const std::shared_ptr<const HtmlNode> tree = m_wb.sharedDocumentTree();
        return !tree || tree->digest != *m_savedDigest;
    }
    return m_wb.pageSource() != savedSource();
}

bool PageEditor::visualModified()
{
    // the engine's undo query lays the page out: asked last
    return !visualFailed() && !m_wb.locationAddress().isEmpty() && m_wb.hasDocument()
           && ActFileisReal(QString(), false) && visualChangedSinceSaved()
           && m_wb.queryCommandEnabled(QStringLiteral("Undo"));
}

void PageEditor::setEditMode(bool on)
{
    m_editMode = on;
    call(hooks.editModeAction, on);
}

HighlighterChoice PageEditor::SetGetHigh(const QString &code, const QString &path)
{
    const HighlighterChoice choice = m_synedit.SetGetHigh(code, path);
    call(hooks.highlighterHint, Highlighters::hint(choice));
    return choice;
}

void PageEditor::wbSetfocus()
{
    if (m_wb.hasDocument())
        m_wb.focusPage();
}

void PageEditor::OpenPage(const QString &address, const QString &kind)
{
    if (!m_connection.SessionSelected(true, true, true))
        return;
    if (address.isEmpty()) {
        m_reporter.ShowM(kInfo, Messages::GM(70) + QStringLiteral("\"\""));
        return;
    }
    if (!CheckNeedSave() || m_connection.closing())
        return;
    if (m_wb.busy())
        m_wb.stop();
    m_codeDocument.clear();
    const QString shownTitle = m_title;
    setTitle(address);
    // what the status bar said belonged to the page being left
    call(hooks.clearStatusBar);

    const bool online = m_connection.isFtpConnect2(m_connection.ftp(), false);
    if (m_connection.closing())
        return;
    if (!online && !m_currentDocument.isEmpty()) {
        // the last page's source stays at hand while the server is away
        call(hooks.showStatus, offlineCaption(), offlineDetail());
        if (page() == ViewPage::Visual) {
            SetGetHigh(QStringLiteral("1"), QString());
            m_synedit.setText(visualSourceText());
        }
        // The title names the page whose source is shown, and the copy is not
        // a modified document: the save check has been answered already.
        setTitle(shownTitle);
        m_synedit.setModified(false);
        call(hooks.showPage, ViewPage::Code);
        m_currentDocument = QStringLiteral("a");
        m_codeDocument.clear();
        setOpenedBytes(std::nullopt);
        return;
    }
    if (!online && m_synedit.text().isEmpty()) {
        call(hooks.showPage, ViewPage::Info);
        m_codeDocument.clear();
        return;
    }
    if (kind == u"1")
        openVisual(address);
    else if (kind == u"2")
        openCode(address);
}

QString PageEditor::savedSource() const
{
    if (m_savedSourceBytes)
        return decodeServerFile(*m_savedSourceBytes).text;
    return m_savedSource;
}

void PageEditor::keepSavedSource(QString source)
{
    m_savedSource = std::move(source);
    m_savedSourceBytes.reset();
}

void PageEditor::setTitle(const QString &document)
{
    m_title = document;
    call(hooks.titles, document.isEmpty() ? QStringLiteral("-") : document);
}

void PageEditor::openVisual(const QString &address)
{
    call(hooks.showPage, ViewPage::Visual);
    // navigating below replaces the shown page; a refresh first would load
    // the old one once more for nothing
    m_connection.clearBrowserCache();
    call(hooks.singleTextStatus, true);
    const QString web = AddressMap::webAddress(m_store.FTPPar(SessionCol::WebBase), address);
    m_autoEdit = 0;
    m_currentDocument = address;
    m_openedWebAddress = web;
    m_visualError.clear();
    setOpenedBytes(std::nullopt);
    readVisualSource(address);
    syncVisualDocument();
    m_wb.navigate(web);
    wbSetfocus();
}

void PageEditor::setOpenedBytes(const std::optional<QByteArray> &bytes)
{
    m_openedBytes = bytes;
    m_openedDigest.reset();
    m_digestCache.reset();
}

void PageEditor::setOpenedDigest(const OpenedDigest &digest)
{
    m_openedBytes.reset();
    m_openedDigest = digest;
    m_digestCache.reset();
}

OpenedDigest PageEditor::openedDigest() const
{
    if (m_openedDigest)
        return *m_openedDigest;
    if (!m_openedBytes)
        return {};
    if (!m_digestCache)
        m_digestCache = OpenedDigest::of(*m_openedBytes);
    return *m_digestCache;
}

bool PageEditor::serverCopyUnchanged(const QByteArray &serverCopy) const
{
    if (m_openedBytes) {
        // the server's copy may differ in its line ends only (a text-mode transfer)
        const auto lf = [](QByteArray t) { return t.replace("\r\n", "\n").replace('\r', '\n'); };
        return serverCopy == *m_openedBytes || lf(serverCopy) == lf(*m_openedBytes);
    }
    if (m_openedDigest)
        return m_openedDigest->known() && OpenedDigest::of(serverCopy) == *m_openedDigest;
    return true;
}

OpenedDigest OpenedDigest::of(const QByteArray &bytes)
{
    return {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

void PageEditor::takeServerCopy(const QByteArray &bytes)
{
    if (page() == ViewPage::Code) {
        if (showCodeBytes(bytes))
            setOpenedBytes(bytes);
        return;
    }
    // the server's page, read and fetched afresh, takes the edited one's place
    if (page() == ViewPage::Visual && !m_currentDocument.isEmpty())
        openVisual(m_currentDocument);
}

bool PageEditor::showCodeBytes(const QByteArray &bytes)
{
    DecodedText decoded = decodeServerFile(bytes);
    if (!decoded.refusal.isEmpty()) {
        // a file that is not text would be cut or changed by the editor
        m_reporter.ShowM(kError, decoded.refusal);
        return false;
    }
    m_codeFormat = decoded.format;
    m_codeMixedLineEnds = hasMixedLineEnds(decoded.text);
    m_synedit.setLineEnd(decoded.format.lineEnd);
    if (decoded.format.charset == "utf-8" && !decoded.format.bom) {
        m_synedit.beginFill();
        m_synedit.appendUtf8(bytes);
        m_synedit.endFill();
    } else {
        m_synedit.setText(decoded.text);
    }
    m_synedit.setModified(false);
    // the editor holds exactly this text; reading 5 MB back out costs time
    keepSavedSource(std::move(decoded.text));
    return true;
}

void PageEditor::openCode(const QString &address)
{
    call(hooks.showPage, ViewPage::Info);
    keepSavedSource(QString());
    m_savedDigest.reset();
    int row = m_files.selectedRow();
    if (row >= 0 && m_files.address(row) != address) {
        // The text downloaded must be the document's that is named: another
        // row's file under this name would be saved over this document.
        row = -1;
        for (int r = 0; r < m_files.rowCount() && row < 0; ++r)
            if (m_files.address(r) == address)
                row = r;
    }
    if (row < 0)
        return;
    const QString docAddress = m_files.address(row);
    SetGetHigh(m_files.highlighter(row), docAddress);
    m_currentDocument = address;
    m_codeDocument = AddressMap::webAddress(m_store.FTPPar(SessionCol::WebBase), docAddress);
    call(hooks.infoText, Messages::GM(91, {u'(' + docAddress + u')'}));
    call(hooks.processEvents);

    FtpClient &ftp = m_connection.ftp();
    const AddressMap::ServerLocation where
        = AddressMap::downloadLocation(m_store.FTPPar(SessionCol::RootFolder), docAddress);
    bool ok = false;
    bool filling = false;
    QString error;
    try {
        for (const QString &folder : where.folders)
            ftp.changeDir(folder);
        // The text goes into the editor while the rest is still on the wire;
        // the decoder keeps the charset decision exact and says when what was
        // shown has to be read again in another charset.
        // in steps of a megabyte: each piece the editor takes costs it a
        // round of bookkeeping besides the text itself
        IncrementalServerDecoder decoder(1024 * 1024);
        const QMetaObject::Connection sized
            = connect(&ftp, &FtpClient::workBegin, this, [this, &decoder](qint64 total) {
                  decoder.reserve(total);
                  m_synedit.expectFill(total);
              });
        const auto unsized = qScopeGuard([&sized] { disconnect(sized); });
        m_synedit.beginFill();
        filling = true;
        // the editor holds what arrives: a file without end (or a huge one)
        // stops at the limit of the in-memory reads instead of filling the memory
        qint64 arrived = 0;
        bool tooLarge = false;
        try {
            ftp.getChunks(where.fileName, [&](QByteArrayView chunk) {
                if (tooLarge)
                    return;
                arrived += chunk.size();
                if (arrived > FtpClient::MaxInMemory) {
                    tooLarge = true;
                    ftp.abort();
                    return;
                }
                const QByteArrayView shown = decoder.feed(chunk);
                if (!shown.isEmpty())
                    m_synedit.appendUtf8(shown);
            });
        } catch (const FtpError &) {
            if (!tooLarge)
                throw;
        }
        if (tooLarge)
            throw FtpError(FtpClient::tooLargeText(where.fileName));
        if (const QByteArrayView rest = decoder.flush(); !rest.isEmpty())
            m_synedit.appendUtf8(rest);
        // kept for the lost-update check at saving (finish() lets its copy go)
        const QByteArray opened = decoder.bytes();
        DecodedText decoded = decoder.finish();
        if (!decoded.refusal.isEmpty()) {
            // a file that is not text would be cut or changed by the editor
            m_reporter.ShowM(kError, decoded.refusal);
        } else {
            m_codeFormat = decoded.format;
            m_codeMixedLineEnds = decoder.mixedLineEnds();
            m_synedit.setLineEnd(decoded.format.lineEnd);
            if (!decoder.shownIsFinal())
                m_synedit.setText(decoded.text);
            m_synedit.endFill();
            filling = false;
            m_synedit.setModified(false);
            setOpenedBytes(opened);
            // read again from those bytes when asked for: a second whole
            // copy of a large page beside the editor's would cost memory
            m_savedSource.clear();
            m_savedSourceBytes = opened;
            ok = true;
        }
    } catch (const FtpError &e) {
        error = e.text();
    }
    if (!ok) {
        // Never leave the previous document's text under this one's name:
        // a later save would write it over this document on the server.
        m_synedit.setText(QString());
        if (filling)
            m_synedit.endFill();
        m_synedit.setModified(false);
        m_codeDocument.clear();
        m_currentDocument.clear();
        setOpenedBytes(std::nullopt);
    }
    call(hooks.showPage, ViewPage::Code);
    if (ok && (!hooks.mainVisible || hooks.mainVisible()))
        m_synedit.focus();
    call(hooks.infoText, QString());
    // An empty editor alone would look like an empty page on the server.
    if (!ok && !error.isEmpty())
        m_reporter.ShowM(kError, SessionConnection::operationErrorText(error));
}

void PageEditor::readVisualSource(const QString &address)
{
    // The file's own bytes decide its charset and line ends at saving, and
    // the page is shown in that charset when it declares none.
    m_visualBytes.clear();
    m_visualSource = DecodedText();
    m_visualCharsetChecked = false;
    m_visualMixedLineEnds = false;
    FtpClient &ftp = m_connection.ftp();
    const AddressMap::ServerLocation where
        = AddressMap::downloadLocation(m_store.FTPPar(SessionCol::RootFolder), address);
    try {
        for (const QString &folder : where.folders)
            ftp.changeDir(folder);
        m_visualBytes = ftp.get(where.fileName);
        setOpenedBytes(m_visualBytes);
    } catch (const FtpError &) {
        m_visualBytes.clear();
        return;
    }
    m_visualSource = decodeServerFile(m_visualBytes);
    m_visualMixedLineEnds = hasMixedLineEnds(m_visualSource.text);
    if (m_visualSource.refusal.isEmpty())
        m_wb.setFallbackCharset(m_visualSource.format.charset);
}

void PageEditor::followShownCharset()
{
    // A declaration can make the engine show valid UTF-8 in another charset,
    // and so can a web server's header. The page's text is what the engine
    // shows; when that charset also gives the file's bytes back, it is the
    // one to write in, or every untouched character would change.
    if (m_visualCharsetChecked || m_visualBytes.isEmpty() || !m_visualSource.refusal.isEmpty()
        || m_wb.locationAddress() != m_openedWebAddress)
        return;
    m_visualCharsetChecked = true;
    const QByteArray shown = canonicalCharset(m_wb.characterSet().toLatin1());
    const QByteArray ours = m_visualSource.format.charset;
    if (shown.isEmpty() || shown == ours)
        return;
    // browsers read the Latin-1 and ASCII labels as Windows-1252: the same page
    if (shown == "windows-1252" && (ours == "iso-8859-1" || ours == "us-ascii"))
        return;
    if (m_visualSource.format.bom || !canEncode(shown))
        return;
    if (auto text = decodeInCharset(m_visualBytes, shown)) {
        m_visualSource.text = std::move(*text);
        m_visualSource.format.charset = shown;
    }
}

TextFormat PageEditor::visualFormat()
{
    if (!m_visualBytes.isEmpty() && m_visualSource.refusal.isEmpty())
        return m_visualSource.format;
    TextFormat f;
    f.charset = canonicalCharset(m_wb.characterSet().toLatin1());
    if (f.charset.isEmpty())
        f.charset = "utf-8";
    f.lineEnd = LineEnd::CRLF;
    return f;
}

bool PageEditor::CheckNeedSave()
{
    if (m_store.currentSession().isEmpty() || m_store.FTPPar(SessionCol::User).isEmpty())
        return true;
    bool modified = false;
    const bool paneEdits = sourcePaneModified();
    if (page() == ViewPage::Visual)
        modified = visualModified() || paneEdits;
    else if (page() == ViewPage::Code)
        modified = m_synedit.isModified() && m_currentDocument != u"a"; // the offline copy has no document
    if (!modified)
        return true;
    if (!m_reporter.Conf(Messages::GM(51), true)) {
        emit editsDropped();
        return true;
    }
    // text typed into the source pane is the page's whole source
    const bool saved = paneEdits ? hooks.uploadSourcePane && hooks.uploadSourcePane()
                                 : hooks.uploadPage && hooks.uploadPage();
    if (saved && page() == ViewPage::Visual)
        m_wb.refresh();
    return saved;
}

void PageEditor::mi_editpageExecute()
{
    if (page() != ViewPage::Visual)
        return;
    m_autoEdit = 1;
    if (!m_wb.hasDocument()) {
        m_reporter.ShowM(kInfo, Messages::GM(12));
        return;
    }
    bool switchedOn = false;
    if (!m_editMode && visualFailed()) {
        m_reporter.ShowM(QStringLiteral("e"), visualRefusal());
        return;
    }
    if (m_editMode) {
        if (!m_store.FTPPar(SessionCol::User).isEmpty() && !m_wb.locationAddress().isEmpty()
            && m_wb.queryCommandEnabled(QStringLiteral("Undo")) && visualChangedSinceSaved()
            && m_reporter.Conf(Messages::GM(51), true)) {
            if (!(hooks.uploadPage && hooks.uploadPage()))
                return;
        }
        setEditMode(false);
    } else {
        if (!m_visualSource.refusal.isEmpty()) {
            // its bytes could not go back as they came
            m_reporter.ShowM(kError, m_visualSource.refusal);
            return;
        }
        setEditMode(true);
        switchedOn = true;
    }
    if (m_wb.designMode() == u"On")
        m_wb.setDesignMode(false);
    else if (ActFileisReal(QString(), true) && m_wb.setDesignMode(true))
        emit pageEditable();
    // the switch shows what the page does, also when the page refused
    if (m_editMode != (m_wb.designMode() == u"On")) {
        setEditMode(!m_editMode);
        switchedOn = switchedOn && m_editMode;
    }
    // listed after the page took the mode: the list's connection check
    // talks to the server, and the page need not wait for that
    if (switchedOn && m_options.OKB(Opt::AutoAddFav))
        call(hooks.addCurrentToList);
}

void PageEditor::mi_viewcodeExecute()
{
    if (page() != ViewPage::Visual)
        return;
    if (!m_wb.hasDocument()) {
        m_reporter.ShowM(kInfo, Messages::GM(12));
        return;
    }
    m_sourcePane = !m_sourcePane;
    // a pane shown again keeps what was typed into it
    if (m_sourcePane && !m_synCode.isModified())
        m_synCode.setText(visualSourceText());
    call(hooks.sourcePaneVisible, m_sourcePane);
    if (m_sourcePane)
        m_synCode.focus();
}

void PageEditor::mi_editwysiwygExecute(const QString &kind)
{
    if (!m_connection.SessionSelected(true, true, true))
        return;
    const int row = m_files.selectedRow();
    if (row < 0 || m_files.address(row).isEmpty())
        return;
    m_files.setKind(row, kind);
    const QString address = m_files.address(row);
    OpenPage(address, kind);
    if (kind == u"2" && m_files.highlighter(row).isEmpty())
        m_files.setHighlighter(row, Highlighters::choose(QString(), address).code);
}

void PageEditor::refillSourcePane()
{
    if (!m_sourcePane)
        return;
    m_synCode.setText(visualSourceText());
    m_synCode.setCaretPosition(m_caretMark);
    m_synCode.setModified(false);
}

void PageEditor::wbDownloadBegin()
{
    call(hooks.progress, 0);
    call(hooks.showStatus, Messages::GM(26), QString());
    refillSourcePane();
}

void PageEditor::wbProgressChange(int progress, int maximum)
{
    if (maximum > 0)
        call(hooks.progress, int(qint64(progress) * 100 / maximum));
}

void PageEditor::wbDownloadComplete()
{
    if (m_wb.locationAddress().isEmpty())
        return;
    call(hooks.singleTextStatus, false);
    call(hooks.progress, 0);
    call(hooks.showStatus, QString(), QString());
    m_visualError = m_wb.loadError();
    if (visualFailed()) {
        // an error page is never the document: not editable, nothing to save
        m_autoEdit = 1;
        keepSavedSource(QString());
        m_savedDigest.reset();
        if (m_editMode)
            setEditMode(false);
        if (m_wb.designMode() == u"On")
            m_wb.setDesignMode(false);
        refillSourcePane();
        return;
    }
    call(hooks.readUsedElements);
    followShownCharset();
    syncVisualDocument();
    // The page as shown, read before it can be edited: a key typed the
    // moment it becomes editable is an edit of it, not part of what it was.
    keepSavedSource(m_wb.pageSource());
    m_savedDigest.reset();
    if (const std::shared_ptr<const HtmlNode> tree = m_wb.sharedDocumentTree()) {
        m_visualDoc.setShown(*tree);
        m_savedDigest = tree->digest;
    }
    if (m_editMode && m_wb.designMode() != u"On") {
        // a newly loaded document starts read-only: with the switch on, the
        // page takes the mode too, or the switch goes off
        if (m_visualSource.refusal.isEmpty() && ActFileisReal(QString(), false) && m_wb.setDesignMode(true))
            emit pageEditable();
        else
            setEditMode(false);
    } else if (m_autoEdit == 0 && m_options.OKB(Opt::AutoEdit) && !m_editMode) {
        mi_editpageExecute();
    }
    m_autoEdit = 1;
    refillSourcePane();
}

void PageEditor::mi_edit8Execute(const QString &action)
{
    if (action == u"mi_edit12") {
        if (m_wb.busy())
            m_wb.stop();
        return;
    }
    if (page() == ViewPage::Code) {
        if (action == u"mi_edit8")
            m_synedit.undo();
        else if (action == u"mi_edit9")
            m_synedit.redo();
        else if (action == u"mi_edit10")
            call(hooks.showSearch);
        return;
    }
    if (action == u"mi_edit15") {
        if (m_sourcePane) {
            m_synCode.setText(visualSourceText());
            m_synCode.setModified(false);
            m_synCode.focus();
        }
        return;
    }
    if (page() != ViewPage::Visual || !m_wb.hasDocument()) {
        m_reporter.ShowM(kInfo, Messages::GM(12));
        return;
    }
    if (action == u"mi_edit8") {
        m_wb.controlCommand(HtmlView::Command::Undo);
    } else if (action == u"mi_edit9") {
        m_wb.controlCommand(HtmlView::Command::Redo);
    } else if (action == u"mi_edit10") {
        m_wb.showFind();
    } else if (action == u"mi_edit11") {
        if (!m_store.FTPPar(SessionCol::User).isEmpty() && !m_wb.locationAddress().isEmpty()
            && m_wb.queryCommandEnabled(QStringLiteral("Undo")) && visualChangedSinceSaved()
            && m_reporter.Conf(Messages::GM(51), true)) {
            call(hooks.uploadPage);
            return;
        }
        m_connection.clearBrowserCache();
        OpenPage(m_currentDocument, QStringLiteral("1"));
    }
}

void PageEditor::mi_edit5Execute(const QString &action)
{
    if (page() == ViewPage::Code) {
        if (action == u"mi_edit5")
            m_synedit.copy();
        else if (action == u"mi_edit6")
            m_synedit.cut();
        else if (action == u"mi_edit7")
            m_synedit.paste();
        return;
    }
    if (page() == ViewPage::Visual && m_wb.hasDocument()) {
        if (action == u"mi_edit5")
            m_wb.controlCommand(HtmlView::Command::Copy);
        else if (action == u"mi_edit6")
            m_wb.controlCommand(HtmlView::Command::Cut);
        else if (action == u"mi_edit7")
            m_wb.controlCommand(HtmlView::Command::Paste);
        return;
    }
    m_reporter.ShowM(kInfo, Messages::GM(12));
}

void PageEditor::mi_edit1Execute(const QString &action)
{
    static const QHash<QString, QString> commands
        = {{QStringLiteral("mi_edit1"), QStringLiteral("Bold")},
           {QStringLiteral("mi_edit2"), QStringLiteral("Italic")},
           {QStringLiteral("mi_edit3"), QStringLiteral("Underline")},
           {QStringLiteral("mi_edit4"), QStringLiteral("StrikeThrough")}};
    if (page() == ViewPage::Visual && m_wb.hasDocument()) {
        m_wb.execCommand(commands.value(action));
        return;
    }
    m_reporter.ShowM(kInfo, Messages::GM(12));
}

} // namespace xet
