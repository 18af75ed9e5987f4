#include "platform/browser/pagescripts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace xet::detail::PageScripts {

namespace {

// Our changes made by script (not by typing) do not reach the engine's undo
// stack; this flag lets the undo query still see that the page was changed
// while editable, so a save check does not drop such edits.
const char *const kMarkChanged = "if (document.designMode === 'on') window.__xetChanged = true;";

QString wrap(const QString &body)
{
    return QStringLiteral("(function(){ try { %1 } catch (e) { return null; } })()").arg(body);
}

} // namespace

QString literal(const QString &text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString pageSource()
{
    return wrap(
        QStringLiteral("var d = document; if (!d.documentElement) return '';"
                       "var out = [];"
                       "for (var n = d.firstChild; n; n = n.nextSibling) {"
                       "  if (n.nodeType === 10) {"
                       "    var s = '<!DOCTYPE ' + n.name;"
                       "    if (n.publicId) s += ' PUBLIC \"' + n.publicId + '\"';"
                       "    if (n.systemId) s += (n.publicId ? '' : ' SYSTEM') + ' \"' + n.systemId + '\"';"
                       "    out.push(s + '>');"
                       "  } else if (n.nodeType === 8) out.push('<!--' + n.data + '-->');"
                       "  else if (n.nodeType === 1) out.push(n.outerHTML);"
                       "}"
                       "return out.join('\\n');"));
}

QString pageText()
{
    return wrap(QStringLiteral("if (!document.body || !document.documentElement) return '';"
                               "return document.documentElement.outerText;"));
}

QString pictures()
{
    return wrap(QStringLiteral("return Array.from(document.images, function (e) { return e.src; });"));
}

QString links()
{
    return wrap(QStringLiteral("return Array.from(document.links, function (e) { return e.href; });"));
}

QString designMode()
{
    return wrap(QStringLiteral("return document.designMode === 'on' ? 'On' : 'Off';"));
}

QString setDesignMode(bool on)
{
    return wrap(QStringLiteral("document.designMode = '%1'; return document.designMode === '%1';")
                    .arg(on ? QStringLiteral("on") : QStringLiteral("off")));
}

QString queryCommandEnabled(const QString &command)
{
    QString body
        = QStringLiteral("var c = %1; var r = document.queryCommandEnabled(c);").arg(literal(command));
    body += QStringLiteral("if (!r && c.toLowerCase() === 'undo' && window.__xetChanged === true) r = true;"
                           "return r;");
    return wrap(body);
}

QString execCommand(const QString &command, bool showUi, const QString &value)
{
    return wrap(QStringLiteral("return document.execCommand(%1, %2, %3);")
                    .arg(literal(command), showUi ? QStringLiteral("true") : QStringLiteral("false"),
                         literal(value)));
}

QString elementAt(double x, double y, bool remember)
{
    QString body = QStringLiteral("var e = document.elementFromPoint(%1, %2);").arg(x).arg(y);
    if (remember)
        body += QStringLiteral("window.__xetPicked = e || null;");
    body += QStringLiteral("return e ? [true, e.tagName, e.outerHTML] : [false, '', ''];");
    return wrap(body);
}

QString rememberedElement()
{
    return wrap(
        QStringLiteral("var e = window.__xetPicked;"
                       "return (e && e.isConnected) ? [true, e.tagName, e.outerHTML] : [false, '', ''];"));
}

QString setElementOuterHtml(const QString &html)
{
    QString body
        = QStringLiteral(
              "var e = window.__xetPicked;"
              "if (!e || !e.isConnected || !e.parentNode || e === document.documentElement) return false;"
              "var p = e.parentNode, prev = e.previousSibling;"
              "e.outerHTML = %1;"
              "var n = prev ? prev.nextSibling : p.firstChild;"
              // The replacement becomes the remembered element, so a second change
              // of the same element acts on what is now in the page.
              "while (n && n.nodeType !== 1) n = n.nextSibling;"
              "window.__xetPicked = n || null;")
              .arg(literal(html));
    body += QString::fromLatin1(kMarkChanged);
    body += QStringLiteral("return true;");
    return wrap(body);
}

QString selection()
{
    return wrap(QStringLiteral(
        "var s = window.getSelection();"
        "if (!s || s.rangeCount === 0) return ['None', '', ''];"
        "var r = s.getRangeAt(0);"
        "var type = s.isCollapsed ? 'None' : 'Text';"
        "var p = r.commonAncestorContainer;"
        "if (!s.isCollapsed && r.startContainer === r.endContainer && r.startContainer.nodeType === 1"
        "    && r.endOffset - r.startOffset === 1) {"
        "  var c = r.startContainer.childNodes[r.startOffset];"
        "  if (c && c.nodeType === 1"
        "      && /^(IMG|INPUT|TABLE|HR|IFRAME|OBJECT|EMBED|SELECT|TEXTAREA|BUTTON)$/.test(c.tagName)) {"
        "    type = 'Control'; p = c;"
        "  }"
        "}"
        "if (p && p.nodeType !== 1) p = p.parentNode;"
        "var div = document.createElement('div');"
        "div.appendChild(r.cloneContents());"
        "return [type, div.innerHTML, p && p.outerHTML ? p.outerHTML : ''];"));
}

QString pasteHtml(const QString &html)
{
    QString body
        = QStringLiteral(
              "var h = %1;"
              "var s = window.getSelection();"
              "if (!s || s.rangeCount === 0) return false;"
              // Inserted as given: the engine's own insertHTML would rework the
              // code (spaces around it become &nbsp;, markup is normalised).
              "var r = s.getRangeAt(0);"
              "r.deleteContents();"
              "var f = r.createContextualFragment(h);"
              "var last = f.lastChild;"
              "r.insertNode(f);"
              "if (last) { r.setStartAfter(last); r.collapse(true); s.removeAllRanges(); s.addRange(r); }")
              .arg(literal(html));
    body += QString::fromLatin1(kMarkChanged);
    body += QStringLiteral("return true;");
    return wrap(body);
}

QString bodyInnerHtml()
{
    return wrap(QStringLiteral("return document.body ? document.body.innerHTML : '';"));
}

QString setBodyInnerHtml(const QString &html)
{
    QString body = QStringLiteral("if (!document.body) return false; document.body.innerHTML = %1;")
                       .arg(literal(html));
    body += QString::fromLatin1(kMarkChanged);
    body += QStringLiteral("return true;");
    return wrap(body);
}

QString characterSet()
{
    return wrap(QStringLiteral("return document.characterSet || '';"));
}

} // namespace xet::detail::PageScripts
