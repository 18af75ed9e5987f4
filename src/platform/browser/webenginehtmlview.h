#pragma once
// The HTML view on Qt WebEngine. It owns a widget (the page with our find
// bar under it) and, unless given one, a private in-memory profile that
// keeps no HTTP cache, so every navigation fetches from the server.
#include "platform/browser/htmlview.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>

#include <memory>

class QEventLoop;
class QWidget;
class QWebEngineView;

class QWebEngineProfile;

namespace xet {

class HtmlFindBar;

class WebEngineHtmlView : public HtmlView
{
    Q_OBJECT
public:
    // With `profile` null the view makes its own; a given profile must
    // outlive the view.
    explicit WebEngineHtmlView(QWidget *parentWidget = nullptr, QWebEngineProfile *profile = nullptr);
    ~WebEngineHtmlView() override;

    QWidget *widget() const;
    QWebEngineView *view() const { return m_view; }
    QWebEnginePage *page() const { return m_page; }
    QWebEngineProfile *profile() const { return m_profile; }
    // No work of its own left from the last load (pages to end, the next
    // page to make).
    bool settled() const;
    HtmlFindBar *findBar() const { return m_findBar; }

    // Longest wait of a synchronous query, in milliseconds.
    void setQueryTimeout(int ms) { m_timeoutMs = ms; }
    int queryTimeout() const { return m_timeoutMs; }
    bool queryTimedOut() const override { return m_timedOut; }

    void navigate(const QString &address) override;
    void refresh() override;
    void stop() override;
    bool busy() const override { return m_busy; }
    QString locationAddress() const override;
    bool hasDocument() const override;

    void controlCommand(Command command) override;
    void focusPage() override;

    QString designMode() override;
    bool setDesignMode(bool on) override;
    bool queryCommandEnabled(const QString &command) override;
    bool execCommand(const QString &command, bool showUi = false, const QString &value = QString()) override;

    QString pageSource() override;
    QString pageText() override;
    std::shared_ptr<const HtmlNode> sharedDocumentTree() override;
    QString loadError() const override { return m_loadError; }
    // Off: the page's own scripts do not run (ours still do, in their own world).
    void setPageScriptsEnabled(bool on);
    QStringList pictures() override;
    QStringList links() override;

    Element elementAt(const QPoint &point) override;
    Element rememberedElement() override;
    bool setElementOuterHtml(const QString &html) override;
    bool changeElementAttributes(const QList<Attribute> &set, const QStringList &remove) override;
    void lookupElementAt(const QPoint &point, QObject *receiver,
                         std::function<void(const Element &)> done) override;

    Selection selection() override;
    bool pasteHtml(const QString &html) override;

    QString bodyInnerHtml() override;
    TextNodes textNodes() override;
    bool editTextNodes(const QList<TextEdit> &edits, int expected, bool select,
                       bool undoable = true) override;
    bool setBodyInnerHtml(const QString &html) override;
    bool setDocumentSource(const QString &html) override;

    void showFind() override;
    QString characterSet() override;
    void setFallbackCharset(const QByteArray &charset) override;

    void clearCache() override;

    // Shows `data` as a document of type `mimeType`, its relative addresses
    // taken against `baseAddress`; for views that show, not edit.
    void showContent(const QByteArray &data, const QString &mimeType, const QString &baseAddress);

private:
    // Runs `script` and waits for its answer in a local event loop (window
    // events keep flowing); an invalid QVariant after a time-out, without a
    // page, or when the script failed.
    QVariant query(const QString &script);
    struct Answer
    {
        bool done = false;
        QVariant value;
        QEventLoop *loop = nullptr;
    };
    // A script sent now; wait() has its answer (invalid after a time-out).
    std::shared_ptr<Answer> send(const QString &script);
    QVariant wait(const std::shared_ptr<Answer> &answer);
    QString queryString(const QString &script);
    bool queryBool(const QString &script);
    static Element toElement(const QVariant &value);
    static QWebEngineProfile *newProfile();
    void connectPage();
    // A new page on a new profile of our own in place of the old ones.
    void renewPage();
    // After a load, once no query has come for a while: the pages renewed
    // away are ended and the next new page is made, its renderer process
    // started, so a renewal costs the next opening nothing.
    void settle();
    QPointF toPagePoint(const QPoint &point) const;
    // The document tree: read whole, or the last one with the changes the
    // page's watch reports written in (false: it could not say).
    void wholeTree(quint64 read);
    bool patchTree(quint64 read);
    void forgetTree();

    QPointer<QWidget> m_container;
    QWebEngineView *m_view = nullptr;
    QPointer<QWebEnginePage> m_page;
    QWebEngineProfile *m_profile = nullptr;
    bool m_ownProfile = false;
    bool m_renewPending = false; // the next navigation starts on a new page
    bool m_pageUsed = false;     // the page has loaded something (a new one has nothing cached)
    bool m_clearsCache = false;  // the cache was cleared once: pages are renewed here
    static constexpr int SettleMs = 50;
    QTimer m_settle;
    QPointer<QWebEnginePage> m_spare;
    QWebEngineProfile *m_spareProfile = nullptr;
    bool m_spareReady = false;
    struct Retired
    {
        QPointer<QWebEnginePage> page;
        QWebEngineProfile *profile = nullptr;
    };
    QList<Retired> m_retired;
    HtmlFindBar *m_findBar = nullptr;
    QString m_requested; // the address last given to navigate()
    bool m_busy = false;
    QString m_loadError;
    std::shared_ptr<Answer> m_charset; // of the document loaded last
    bool m_designKnownOff = false;     // the document is not editable, nothing asked since
    int m_timeoutMs = 10000;
    bool m_timedOut = false;
    std::shared_ptr<HtmlNode> m_tree; // the document as last read
    quint64 m_treeReads = 0;          // reads begun, so a read can tell one began inside it
    int m_treeReading = 0;            // reads waiting for their answer
    QString m_treeToken;              // the page's watch of its changes since
};

} // namespace xet
