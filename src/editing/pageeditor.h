#pragma once
// Opening a document in the visual or the code view, the save check that
// guards every change of document, the editing-mode switch, the source
// pane, the loading events, and the edit commands of both views.
#include "editing/highlighters.h"
#include "editing/visualdocument.h"
#include "platform/textcodec.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace xet {

class CodeEditor;
class DocumentList;
class FtpClient;
class HtmlView;
class OptionTable;
class Reporter;
class SessionConnection;
class SessionStore;

// Pages of the main window's page control.
namespace ViewPage {
inline constexpr int Info = 0;
inline constexpr int Visual = 1;
inline constexpr int Code = 2;
} // namespace ViewPage

struct PageEditorHooks
{
    std::function<int()> activePage;
    std::function<void(int)> showPage;
    std::function<void(const QString &)> infoText;                    // pinfo
    std::function<void(const QString &)> titles;                      // the open document's address
    std::function<void(bool)> singleTextStatus;                       // the status bar's single-text mode
    std::function<void()> clearStatusBar;                             // both panels and the single text
    std::function<void(const QString &, const QString &)> showStatus; // ShowStatus2
    std::function<void(int)> progress;
    std::function<void(bool)> sourcePaneVisible; // sp and pghtml
    std::function<void(bool)> editModeAction;    // mi_editpage shown pressed
    std::function<void()> readUsedElements;      // pictures and links of the page
    std::function<void()> addCurrentToList;      // mi_historyaddExecute
    std::function<bool()> uploadPage;            // the save command; true when saved
    std::function<bool()> uploadSourcePane;      // the save of the source pane's text; true when saved
    std::function<void()> showSearch;            // the search dialog
    std::function<void()> processEvents;         // let a progress text paint
    std::function<bool()> mainVisible;
    std::function<void(const QString &)> highlighterHint; // mishowhighs
};

// A server copy known by its size and SHA-256 only; empty: not known at all.
struct OpenedDigest
{
    qint64 size = -1;
    QByteArray sha256;

    static OpenedDigest of(const QByteArray &bytes);
    bool known() const { return size >= 0 && !sha256.isEmpty(); }
    bool operator==(const OpenedDigest &) const = default;
};

class PageEditor : public QObject
{
    Q_OBJECT
public:
    PageEditor(HtmlView &wb, CodeEditor &synedit, CodeEditor &synCode, SessionConnection &connection,
               SessionStore &store, OptionTable &options, DocumentList &files, Reporter &reporter,
               QObject *parent = nullptr);

    PageEditorHooks hooks;

    void OpenPage(const QString &address, const QString &kind);
    bool CheckNeedSave();
    void mi_editpageExecute();
    void mi_viewcodeExecute();
    // `kind` "1" (visual) or "2" (code) for the selected document.
    void mi_editwysiwygExecute(const QString &kind);
    HighlighterChoice SetGetHigh(const QString &code, const QString &path);
    void wbSetfocus();

    // Edit commands, by action name.
    void mi_edit8Execute(const QString &action); // undo, redo, search, refresh, stop, source refresh
    void mi_edit5Execute(const QString &action); // copy, cut, paste
    void mi_edit1Execute(const QString &action); // bold, italic, underline, strike-through

    // The browser's loading events.
    void wbDownloadBegin();
    void wbProgressChange(int progress, int maximum);
    void wbDownloadComplete();

    // State of the views.
    QString currentDocument() const { return m_currentDocument; }
    void setCurrentDocument(const QString &d) { m_currentDocument = d; }
    QString openedWebAddress() const { return m_openedWebAddress; }
    QString codeDocumentAddress() const { return m_codeDocument; }
    void setCodeDocumentAddress(const QString &a) { m_codeDocument = a; }
    // The text last loaded or saved (the browser's serialisation in the
    // visual view, where a save keeps the page's digest instead).
    QString savedSource() const;
    void setSavedSource(const QString &s)
    {
        keepSavedSource(s);
        m_savedDigest.reset();
    }
    // The visual page as it is now counts as saved.
    void visualSavedAsShown();
    bool editMode() const { return m_editMode; }
    int autoEditMarker() const { return m_autoEdit; }
    bool sourcePaneOpen() const { return m_sourcePane; }
    // the source pane holds text typed there and not yet saved
    bool sourcePaneModified() const;
    int caretMark() const { return m_caretMark; }
    void setCaretMark(int mark) { m_caretMark = mark; }
    // How the code document's file writes its text, as downloaded; the
    // upload writes it back that way.
    const TextFormat &codeFormat() const { return m_codeFormat; }
    bool codeMixedLineEnds() const { return m_codeMixedLineEnds; }
    // The visual document's file as downloaded by FTP at opening (empty when
    // that failed) and its decoding; once the page has loaded, in the charset
    // the engine shows it in when that gives the same bytes back.
    const QByteArray &visualBytes() const { return m_visualBytes; }
    const DecodedText &visualSource() const { return m_visualSource; }
    // What a visual save writes in: the file's own format; when the file
    // could not be read at opening, the charset the page reports, CR LF.
    TextFormat visualFormat();
    bool visualMixedLineEnds() const { return m_visualMixedLineEnds; }
    // The server's bytes of the open document as it was opened (either view)
    // or last saved; none when they could not be read. The save compares the
    // server's copy with them, so a change made there meanwhile is not lost.
    const std::optional<QByteArray> &openedBytes() const { return m_openedBytes; }
    void setOpenedBytes(const std::optional<QByteArray> &bytes);
    // What the open document was opened from when its bytes are not at hand
    // (text restored after a crash): a server copy that does not match is a
    // change to ask about, and every copy is when the digest is not known.
    void setOpenedDigest(const OpenedDigest &digest);
    // The digest of what the document was opened from; empty when that is not known.
    OpenedDigest openedDigest() const;
    // A save compares the server's copy before overwriting it.
    bool checksServerCopy() const { return m_openedBytes || m_openedDigest; }
    bool openedKnown() const { return m_openedBytes || (m_openedDigest && m_openedDigest->known()); }
    bool serverCopyUnchanged(const QByteArray &serverCopy) const;
    // The server's copy replaces the open document's text (the user chose it
    // over the own edits).
    void takeServerCopy(const QByteArray &bytes);

    HtmlView &visual() { return m_wb; }
    CodeEditor &codeView() { return m_synedit; }
    CodeEditor &sourcePane() { return m_synCode; }

    // The visual page did not load (network error, HTTP error, the engine's
    // error page): it is no document, nothing of it is edited or saved.
    bool visualFailed() const { return !m_visualError.isEmpty(); }
    QString visualError() const { return m_visualError; }
    // The message a refused save of such a page shows.
    QString visualRefusal() const;
    VisualDocument &visualDocument() { return m_visualDoc; }
    // What a save of the visual page uploads: its source with the edits
    // written in. When the page cannot be matched to its source the user sees
    // what would change on the server and decides. nullopt: nothing to
    // upload (the user was told why) or the user declined.
    std::optional<VisualDocument::Save> visualUpload(const QString &documentAddress);
    // The server has what visualUpload gave.
    void visualUploaded(const VisualDocument::Save &save);
    // The server has the source pane's text as `bytes`.
    void sourcePaneUploaded(const QByteArray &bytes);
    // The visual page's source with its edits: what the source pane shows.
    QString visualSourceText();
    // Makes `source`, a whole page, the visual view's document: the page
    // shows what it parses to (still editable if it was), and the next save
    // uploads exactly `source`, with any later edits written into it. Counts
    // as a change of the page. False without a loaded page.
    bool setVisualSource(const QString &source);

    // The editing check of the visual view.
    bool ActFileisReal(const QString &name, bool report);
    // The visual page counts as changed since it was loaded or saved.
    bool visualModified();
    // Its document differs from the one loaded or saved last.
    bool visualChangedSinceSaved();
    QString ShowCode(bool fromSourcePane, bool plainText);

    // Texts of the offline alert.
    static QString offlineCaption();
    static QString offlineDetail();

signals:
    // The shown page has just been switched into editing mode.
    void pageEditable();
    // The user chose to leave the document without saving its changes.
    void editsDropped();

private:
    int page() const;
    void setEditMode(bool on);
    void refillSourcePane();
    void openVisual(const QString &address);
    void setTitle(const QString &document);
    void keepSavedSource(QString source);
    void openCode(const QString &address);
    // The downloaded bytes shown in the code view; false (with the message)
    // when they are not text.
    bool showCodeBytes(const QByteArray &bytes);
    void readVisualSource(const QString &address);
    // The visual document follows the file's decoding.
    void syncVisualDocument();
    void followShownCharset();

    HtmlView &m_wb;
    CodeEditor &m_synedit;
    CodeEditor &m_synCode;
    SessionConnection &m_connection;
    SessionStore &m_store;
    OptionTable &m_options;
    DocumentList &m_files;
    Reporter &m_reporter;

    QString m_currentDocument;
    QString m_title; // the document the window's title names
    QString m_openedWebAddress;
    QString m_codeDocument;
    QString m_savedSource;
    // when set, the saved source is these bytes' text (a page opened in the code view)
    std::optional<QByteArray> m_savedSourceBytes;
    std::optional<quint64> m_savedDigest; // of the visual page's tree, loaded or saved
    bool m_editMode = false;
    int m_autoEdit = 1;
    bool m_sourcePane = false;
    int m_caretMark = 0;
    TextFormat m_codeFormat;
    bool m_codeMixedLineEnds = false;
    QByteArray m_visualBytes;
    DecodedText m_visualSource;
    bool m_visualMixedLineEnds = false;
    bool m_visualCharsetChecked = false;
    VisualDocument m_visualDoc;
    QString m_visualError;
    std::optional<QByteArray> m_openedBytes;
    std::optional<OpenedDigest> m_openedDigest;
    mutable std::optional<OpenedDigest> m_digestCache;
};

} // namespace xet
