#include "platform/browser/webenginehtmlview.h"

#include "platform/browser/htmlfindbar.h"
#include "platform/browser/pagescripts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include <memory>

namespace xet {

namespace Scripts = detail::PageScripts;

namespace {

// The engine reports addresses in its canonical form (host in lower case, no
// default port, "." and ".." resolved, non-ASCII percent-encoded); the same
// page must still count as the page that was asked for.
QString canonicalAddress(const QString &address)
{
    QUrl url(address);
    if (!url.isValid())
        return address;
    url = url.adjusted(QUrl::NormalizePathSegments);
    url.setHost(url.host().toLower());
    url.setScheme(url.scheme().toLower());
    if ((url.scheme() == QLatin1String("http") && url.port() == 80)
        || (url.scheme() == QLatin1String("https") && url.port() == 443))
        url.setPort(-1);
    if (url.path().isEmpty() && !url.host().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url.toString(QUrl::FullyEncoded);
}

// A page being edited must not stop the program with its own dialogs: an
// alert goes to the status text, a confirmation or prompt is declined, the
// page's "leave this page?" question is answered yes (the program's own
// save check decides about unsaved edits), and console chatter stays out of
// our output.
class EditorPage : public QWebEnginePage
{
public:
    EditorPage(QWebEngineProfile *profile, WebEngineHtmlView *owner)
        : QWebEnginePage(profile, nullptr), m_owner(owner)
    {
    }

protected:
    void javaScriptAlert(const QUrl &, const QString &msg) override { emit m_owner->statusTextChanged(msg); }
    bool javaScriptConfirm(const QUrl &, const QString &msg) override
    {
        // The engine asks before-unload through a confirmation with this text.
        static const QString leaving = QCoreApplication::translate(
            "QWebEnginePage",
            "Are you sure you want to leave this page? Changes that you made may not be saved.");
        return msg == leaving;
    }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override
    {
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                  const QString &) override
    {
    }

private:
    WebEngineHtmlView *m_owner;
};

// The tree the page script gives, in our own terms; nullopt when the text
// is not of its form. Iterative: a deeply nested page must not exhaust the
// stack.
std::optional<HtmlNode> treeFromText(const QString &in)
{
    qsizetype at = 0;
    const qsizetype n = in.size();
    const auto number = [&](qsizetype &value) {
        value = 0;
        const qsizetype from = at;
        while (at < n && in[at] >= u'0' && in[at] <= u'9' && at - from < 10)
            value = value * 10 + (in[at++].unicode() - u'0');
        if (at == from || at >= n || in[at] != u':')
            return false;
        ++at;
        return true;
    };
    const auto string = [&](QString &out) {
        qsizetype len = 0;
        if (!number(len) || len > n - at)
            return false;
        out = in.mid(at, len);
        at += len;
        return true;
    };
    if (n < 2 || in[0] != u'R')
        return std::nullopt;
    at = 1;
    HtmlNode top;
    top.kind = HtmlNode::Document;
    std::vector<HtmlNode *> stack{&top};
    while (!stack.empty()) {
        if (at >= n)
            return std::nullopt;
        const QChar c = in[at++];
        if (c == u')') {
            stack.pop_back();
            continue;
        }
        HtmlNode &node = stack.back()->children.emplace_back();
        if (c == u'E') {
            node.kind = HtmlNode::Element;
            qsizetype count = 0;
            if (!string(node.tag) || !number(count))
                return std::nullopt;
            for (qsizetype i = 0; i < count; ++i) {
                HtmlAttribute a;
                if (!string(a.name) || !string(a.value))
                    return std::nullopt;
                node.attributes.append(a);
            }
            stack.push_back(&node);
        } else if (c == u'T' || c == u'C' || c == u'D') {
            node.kind = c == u'T' ? HtmlNode::Text : c == u'C' ? HtmlNode::Comment : HtmlNode::Doctype;
            if (!string(node.text))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (at != n)
        return std::nullopt;
    HtmlTree::normalizeTexts(top);
    HtmlTree::computeDigests(top);
    return top;
}

} // namespace

WebEngineHtmlView::WebEngineHtmlView(QWidget *parentWidget, QWebEngineProfile *profile)
    : HtmlView(parentWidget), m_profile(profile)
{
    if (!m_profile) {
        m_profile = newProfile();
        m_ownProfile = true;
    }
    m_page = new EditorPage(m_profile, this);

    m_container = new QWidget(parentWidget);
    auto *layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new QWebEngineView(m_container);
    m_view->setPage(m_page);
    m_findBar = new HtmlFindBar(m_page, m_container);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_findBar);
    m_findBar->hide();

    connectPage();
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &WebEngineHtmlView::settle);
}

QWebEngineProfile *WebEngineHtmlView::newProfile()
{
    // No storage name: everything stays in memory, nothing on disk.
    auto *profile = new QWebEngineProfile();
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    return profile;
}

void WebEngineHtmlView::connectPage()
{
    // Our script world is made as the document is, while the page still
    // loads, not at the first question after it.
    QWebEngineScript world;
    world.setName(QStringLiteral("xet-world"));
    world.setSourceCode(QStringLiteral(";"));
    world.setInjectionPoint(QWebEngineScript::DocumentCreation);
    world.setWorldId(QWebEngineScript::ApplicationWorld);
    world.setRunsOnSubFrames(false);
    m_page->scripts().insert(world);
    // The end of a load is taken from the loading state, which carries why
    // it failed (the plain "finished" signal can come before that).
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        // the engine's own error page loads after a failure: the failure's words stay
        if (info.isErrorPage() && info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            forgetTree();
            m_charset.reset();
            m_designKnownOff = false;
            m_loadError.clear();
            m_busy = true;
            m_pageUsed = true;
            emit downloadBegin();
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus: {
            QString text = info.errorString();
            text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
            text = text.trimmed();
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
                text = QStringLiteral("HTTP %1 %2").arg(info.errorCode()).arg(text).trimmed();
            m_loadError
                = text.isEmpty() ? QStringLiteral("net::ERR_FAILED (%1)").arg(info.errorCode()) : text;
            break;
        }
        case QWebEngineLoadingInfo::LoadStoppedStatus:
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            break;
        }
        m_busy = false;
        // Pages are opened for editing one at a time: no way back.
        m_page->history()->clear();
        if (hasDocument()) {
            // The charset is asked now, so its answer comes with the next
            // query's instead of after it. A document just loaded is not
            // editable, and with its scripts off only ours can make it so.
            m_charset = send(Scripts::characterSet());
            m_designKnownOff = !m_page->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
        }
        // the pages left behind go, and the next one is made, once the
        // document's own handling is over
        if (m_clearsCache)
            m_settle.start();
        emit downloadComplete();
        emit documentComplete(locationAddress(), info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
    });
    connect(m_page, &QWebEnginePage::loadProgress, this,
            [this](int progress) { emit progressChanged(progress, 100); });
    connect(m_page, &QWebEnginePage::linkHovered, this,
            [this](const QString &url) { emit statusTextChanged(url); });
}

void WebEngineHtmlView::settle()
{
    // not while a page loads: that waits for its own load's end
    if (m_busy)
        return;
    for (const Retired &r : std::as_const(m_retired)) {
        if (r.page) {
            // the profile may go only after its last page
            connect(r.page, &QObject::destroyed, r.profile, &QObject::deleteLater);
            r.page->deleteLater();
        } else {
            r.profile->deleteLater();
        }
    }
    m_retired.clear();
    if (m_spare || !m_ownProfile || !m_view)
        return;
    m_spareProfile = newProfile();
    m_spare = new EditorPage(m_spareProfile, this);
    m_spareReady = false;
    // its renderer process starts now, not when the next page is asked for
    connect(m_spare, &QWebEnginePage::loadFinished, this, [this] { m_spareReady = true; });
    m_spare->load(QUrl(QStringLiteral("about:blank")));
}

bool WebEngineHtmlView::settled() const
{
    return !m_settle.isActive() && m_retired.isEmpty() && (!m_spare || m_spareReady);
}

void WebEngineHtmlView::renewPage()
{
    // The engine keeps pictures and style sheets in the memory of the page's
    // renderer process and uses them again while the server allows it; only a
    // profile of its own (a process of its own) starts without them.
    QWebEnginePage *oldPage = m_page;
    QWebEngineProfile *oldProfile = m_profile;
    // a spare still loading its blank page would report that load as ours
    if (m_spare && m_spareReady) {
        m_spare->disconnect(this);
        m_profile = m_spareProfile;
        m_page = m_spare;
        m_spare = nullptr;
        m_spareProfile = nullptr;
    } else {
        m_profile = newProfile();
        m_page = new EditorPage(m_profile, this);
    }
    m_pageUsed = false;
    forgetTree();
    if (oldPage) {
        // what was set for the document to come holds on the new page
        QWebEngineSettings *was = oldPage->settings();
        QWebEngineSettings *now = m_page->settings();
        now->setAttribute(QWebEngineSettings::JavascriptEnabled,
                          was->testAttribute(QWebEngineSettings::JavascriptEnabled));
        now->setDefaultTextEncoding(was->defaultTextEncoding());
    }
    connectPage();
    m_view->setPage(m_page);
    m_findBar->setPage(m_page);
    if (oldPage)
        oldPage->disconnect(this);
    // Ending a page and its renderer takes time the new page's load needs.
    m_retired.append({oldPage, oldProfile});
}

WebEngineHtmlView::~WebEngineHtmlView()
{
    // The page must go before its profile, the view before its page.
    delete m_container.data();
    delete m_page.data();
    delete m_spare.data();
    delete m_spareProfile;
    for (const Retired &r : std::as_const(m_retired)) {
        delete r.page.data();
        delete r.profile;
    }
    if (m_ownProfile)
        delete m_profile;
}

QWidget *WebEngineHtmlView::widget() const
{
    return m_container;
}

void WebEngineHtmlView::navigate(const QString &address)
{
    if (m_renewPending && m_pageUsed && m_ownProfile && m_view) {
        m_renewPending = false;
        renewPage();
    }
    if (!m_page)
        return;
    QWebEngineHttpRequest request{QUrl(address)};
    // Also tells anything between us and the server to fetch afresh.
    request.setHeader("Cache-Control", "no-cache");
    request.setHeader("Pragma", "no-cache");
    m_busy = true;
    m_loadError.clear();
    m_requested = address;
    forgetTree();
    m_charset.reset();
    m_page->load(request);
}

void WebEngineHtmlView::refresh()
{
    if (!m_page)
        return;
    m_busy = true;
    forgetTree();
    m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void WebEngineHtmlView::stop()
{
    if (!m_page)
        return;
    m_page->triggerAction(QWebEnginePage::Stop);
    m_busy = false;
}

QString WebEngineHtmlView::locationAddress() const
{
    if (!m_page)
        return QString();
    const QUrl shown = m_page->url();
    if (shown.isEmpty())
        return QString();
    // While the view shows the page it was sent to, it answers with the
    // address as it was given, so the editing check compares like with like.
    if (!m_requested.isEmpty()
        && canonicalAddress(m_requested) == canonicalAddress(shown.toString(QUrl::FullyEncoded)))
        return m_requested;
    return shown.toString();
}

bool WebEngineHtmlView::hasDocument() const
{
    return m_page && !m_page->url().isEmpty();
}

void WebEngineHtmlView::controlCommand(Command command)
{
    if (!m_page)
        return;
    // The page's own undo stack answers the document command at once; the
    // page action reaches it only while the view has the focus.
    if (command == Command::Undo || command == Command::Redo) {
        queryBool(Scripts::undo(command == Command::Redo));
        return;
    }
    QWebEnginePage::WebAction action = QWebEnginePage::Undo;
    switch (command) {
    case Command::Undo:
        action = QWebEnginePage::Undo;
        break;
    case Command::Redo:
        action = QWebEnginePage::Redo;
        break;
    case Command::Cut:
        action = QWebEnginePage::Cut;
        break;
    case Command::Copy:
        action = QWebEnginePage::Copy;
        break;
    case Command::Paste:
        action = QWebEnginePage::Paste;
        break;
    }
    m_page->triggerAction(action);
}

void WebEngineHtmlView::focusPage()
{
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
}

QString WebEngineHtmlView::designMode()
{
    if (m_designKnownOff && hasDocument())
        return QStringLiteral("Off");
    const QString mode = queryString(Scripts::designMode());
    return mode == QLatin1String("On") ? mode : QStringLiteral("Off");
}

bool WebEngineHtmlView::setDesignMode(bool on)
{
    return queryBool(Scripts::setDesignMode(on));
}

bool WebEngineHtmlView::queryCommandEnabled(const QString &command)
{
    return queryBool(Scripts::queryCommandEnabled(command));
}

bool WebEngineHtmlView::execCommand(const QString &command, bool showUi, const QString &value)
{
    return queryBool(Scripts::execCommand(command, showUi, value));
}

QString WebEngineHtmlView::pageSource()
{
    return queryString(Scripts::pageSource());
}

std::shared_ptr<const HtmlNode> WebEngineHtmlView::sharedDocumentTree()
{
    // The tree of the last read with what changed since written in; a whole
    // read (which starts a new watch) whenever the watch cannot vouch.
    // A read waits in a loop of its own, where another can begin (a save or
    // a close asked for meanwhile). That one reads the page whole: the
    // changes since the last read are on their way to the first, which then
    // keeps the newer tree instead of writing its older changes over it.
    const bool inner = m_treeReading > 0;
    const quint64 read = ++m_treeReads;
    ++m_treeReading;
    const auto done = qScopeGuard([this] { --m_treeReading; });
    if (!inner && m_tree && patchTree(read))
        return m_tree;
    if (m_treeReads == read)
        wholeTree(read);
    return m_tree;
}

void WebEngineHtmlView::forgetTree()
{
    m_tree.reset();
    m_treeToken.clear();
}

void WebEngineHtmlView::wholeTree(quint64 read)
{
    forgetTree();
    const QVariantList v = query(Scripts::documentTree()).toList();
    if (m_treeReads != read || v.size() != 2 || v.at(1).typeId() != QMetaType::QString)
        return;
    if (std::optional<HtmlNode> tree = treeFromText(v.at(1).toString())) {
        m_tree = std::make_shared<HtmlNode>(std::move(*tree));
        m_treeToken = v.at(0).toString();
    }
}

bool WebEngineHtmlView::patchTree(quint64 read)
{
    const QVariantList v = query(Scripts::documentTreeChanges(m_treeToken)).toList();
    if (m_treeReads != read || !m_tree || v.size() != 2 || v.at(0).toString() != m_treeToken)
        return false;
    const QVariantList items = v.at(1).toList();
    // a caller still holds the last tree: it stays as it was
    if (!items.isEmpty() && m_tree.use_count() > 1)
        m_tree = std::make_shared<HtmlNode>(*m_tree);
    // Each changed element replaces the node at its place; the place must
    // hold an element of the same name, or the two trees went apart.
    for (const QVariant &item : items) {
        const QVariantList pair = item.toList();
        if (pair.size() != 2)
            return false;
        const QVariantList path = pair.at(0).toList();
        std::optional<HtmlNode> read = treeFromText(u'R' + pair.at(1).toString() + u')');
        if (path.isEmpty() || !read || read->children.size() != 1)
            return false;
        std::vector<HtmlNode *> chain{m_tree.get()};
        for (const QVariant &step : path) {
            bool ok = false;
            const qsizetype i = step.toLongLong(&ok);
            HtmlNode *at = chain.back();
            if (!ok || i < 0 || i >= qsizetype(at->children.size()))
                return false;
            chain.push_back(&at->children[size_t(i)]);
        }
        HtmlNode &node = *chain.back();
        HtmlNode &now = read->children.front();
        if (node.kind != HtmlNode::Element || now.kind != HtmlNode::Element || node.tag != now.tag)
            return false;
        node = std::move(now);
        chain.pop_back();
        for (auto a = chain.rbegin(); a != chain.rend(); ++a)
            HtmlTree::updateDigest(**a);
    }
    return true;
}

void WebEngineHtmlView::setPageScriptsEnabled(bool on)
{
    if (m_page)
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, on);
}

QString WebEngineHtmlView::pageText()
{
    return queryString(Scripts::pageText());
}

QStringList WebEngineHtmlView::pictures()
{
    return query(Scripts::pictures()).toStringList();
}

QStringList WebEngineHtmlView::links()
{
    return query(Scripts::links()).toStringList();
}

HtmlView::Element WebEngineHtmlView::toElement(const QVariant &value)
{
    const QVariantList list = value.toList();
    Element e;
    if (list.size() >= 3 && list.at(0).toBool()) {
        e.found = true;
        e.tagName = list.at(1).toString();
        e.outerHtml = list.at(2).toString();
        if (list.size() >= 4) {
            for (const QVariant &pair : list.at(3).toList()) {
                const QVariantList nv = pair.toList();
                if (nv.size() == 2)
                    e.attributes.append({nv.at(0).toString(), nv.at(1).toString()});
            }
        }
    }
    return e;
}

QPointF WebEngineHtmlView::toPagePoint(const QPoint &point) const
{
    const qreal zoom = m_page && m_page->zoomFactor() > 0 ? m_page->zoomFactor() : 1.0;
    return QPointF(point.x() / zoom, point.y() / zoom);
}

HtmlView::Element WebEngineHtmlView::elementAt(const QPoint &point)
{
    const QPointF p = toPagePoint(point);
    return toElement(query(Scripts::elementAt(p.x(), p.y(), true)));
}

HtmlView::Element WebEngineHtmlView::rememberedElement()
{
    return toElement(query(Scripts::rememberedElement()));
}

bool WebEngineHtmlView::setElementOuterHtml(const QString &html)
{
    return queryBool(Scripts::setElementOuterHtml(html));
}

bool WebEngineHtmlView::changeElementAttributes(const QList<Attribute> &set, const QStringList &remove)
{
    QList<QPair<QString, QString>> pairs;
    for (const Attribute &a : set)
        pairs.append({a.name, a.value});
    return queryBool(Scripts::changeElementAttributes(pairs, remove));
}

void WebEngineHtmlView::lookupElementAt(const QPoint &point, QObject *receiver,
                                        std::function<void(const Element &)> done)
{
    if (!hasDocument() || !done)
        return;
    const QPointF p = toPagePoint(point);
    QPointer<QObject> guard(receiver);
    const bool guarded = receiver != nullptr;
    m_page->runJavaScript(Scripts::elementAt(p.x(), p.y(), false), QWebEngineScript::ApplicationWorld,
                          [guard, guarded, done = std::move(done)](const QVariant &value) {
                              if (!guarded || guard)
                                  done(toElement(value));
                          });
}

HtmlView::Selection WebEngineHtmlView::selection()
{
    const QVariantList list = query(Scripts::selection()).toList();
    Selection s;
    s.type = QStringLiteral("None");
    if (list.size() == 3) {
        s.type = list.at(0).toString();
        s.htmlText = list.at(1).toString();
        s.parentOuterHtml = list.at(2).toString();
    }
    return s;
}

bool WebEngineHtmlView::pasteHtml(const QString &html)
{
    return queryBool(Scripts::pasteHtml(html));
}

QString WebEngineHtmlView::bodyInnerHtml()
{
    return queryString(Scripts::bodyInnerHtml());
}

HtmlView::TextNodes WebEngineHtmlView::textNodes()
{
    TextNodes t;
    const QVariantList list = query(Scripts::textNodes()).toList();
    if (list.size() != 6)
        return t;
    t.texts = list.at(0).toStringList();
    for (const QVariant &v : list.at(1).toList())
        t.blocks.append(v.toInt());
    if (t.blocks.size() != t.texts.size())
        return TextNodes();
    t.caretNode = list.at(2).toInt();
    t.caretOffset = list.at(3).toInt();
    t.selectionEndNode = list.at(4).toInt();
    t.selectionEndOffset = list.at(5).toInt();
    return t;
}

bool WebEngineHtmlView::editTextNodes(const QList<TextEdit> &edits, int expected, bool select, bool undoable)
{
    QJsonArray rows;
    for (const TextEdit &e : edits)
        rows.append(QJsonArray{e.node, e.start, e.length, e.text, e.was, e.continued});
    return queryBool(Scripts::editTextNodes(rows, expected, select, undoable));
}

bool WebEngineHtmlView::setBodyInnerHtml(const QString &html)
{
    return queryBool(Scripts::setBodyInnerHtml(html));
}

bool WebEngineHtmlView::setDocumentSource(const QString &html)
{
    m_charset.reset();
    return queryBool(Scripts::setDocumentSource(html));
}

void WebEngineHtmlView::showContent(const QByteArray &data, const QString &mimeType,
                                    const QString &baseAddress)
{
    if (!m_page)
        return;
    m_busy = true;
    m_requested.clear();
    forgetTree();
    m_page->setContent(data, mimeType, QUrl(baseAddress));
}

void WebEngineHtmlView::showFind()
{
    if (m_findBar)
        m_findBar->showAndFocus();
}

QString WebEngineHtmlView::characterSet()
{
    // asked as the load ended, together with whatever is asked next
    if (m_charset && m_page)
        return wait(m_charset).toString();
    return queryString(Scripts::characterSet());
}

void WebEngineHtmlView::setFallbackCharset(const QByteArray &charset)
{
    if (m_page && !charset.isEmpty())
        m_page->settings()->setDefaultTextEncoding(QString::fromLatin1(charset));
}

void WebEngineHtmlView::clearCache()
{
    if (m_profile) {
        // No clearHttpCache(): on this engine version it stalls every later
        // load of the profile. Our own profile has no HTTP cache, and
        // navigate() asks past any cache for the page itself.
        m_profile->clearAllVisitedLinks();
    }
    if (m_page)
        m_page->history()->clear();
    // The page shown stays until the next navigation, which starts afresh.
    m_renewPending = true;
    m_clearsCache = true;
}

std::shared_ptr<WebEngineHtmlView::Answer> WebEngineHtmlView::send(const QString &script)
{
    // Any script of ours may change the document's mode.
    m_designKnownOff = false;
    // the window is not idle while it asks the page
    if (m_settle.isActive())
        m_settle.start();
    // Shared with the callback, which may still arrive after a time-out.
    auto answer = std::make_shared<Answer>();
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant &v) {
        answer->done = true;
        answer->value = v;
        if (answer->loop)
            answer->loop->quit();
    });
    return answer;
}

QVariant WebEngineHtmlView::wait(const std::shared_ptr<Answer> &answer)
{
    if (!answer->done && m_page) {
        QEventLoop loop;
        answer->loop = &loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto gone = connect(m_page.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        timer.start(m_timeoutMs);
        loop.exec();
        answer->loop = nullptr;
        disconnect(gone);
    }
    m_timedOut = !answer->done && m_page;
    return answer->done ? answer->value : QVariant();
}

QVariant WebEngineHtmlView::query(const QString &script)
{
    if (!hasDocument()) {
        m_timedOut = false;
        return QVariant();
    }
    return wait(send(script));
}

QString WebEngineHtmlView::queryString(const QString &script)
{
    return query(script).toString();
}

bool WebEngineHtmlView::queryBool(const QString &script)
{
    const QVariant v = query(script);
    return v.typeId() == QMetaType::Bool && v.toBool();
}

} // namespace xet
