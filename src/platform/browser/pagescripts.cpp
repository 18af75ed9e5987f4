#include "platform/browser/pagescripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace xet::detail::PageScripts {

namespace {

// Our changes made by script (not by typing) do not reach the engine's undo
// stack; this flag lets the undo query still see that the page was changed
// while editable, so a save check does not drop such edits.
const char *const kMarkChanged = "if (document.designMode === 'on') window.__xetChanged = true;";

// The attribute list of `e` as the element holds it, in its order.
const char *const kAttributesOfE = "Array.from(e.attributes, function (a) { return [a.name, a.value]; })";

// The body's text nodes outside scripts and style sheets, in document order,
// each with a line number that grows at every block boundary and line break.
const char *const kCollectText
    = "var b = document.body; if (!b) return null;"
      "var nodes = [], lines = [], blockOf = new Map(), line = 0, lastBlock = null, broke = false;"
      "var skip = /^(SCRIPT|STYLE|NOSCRIPT|TEMPLATE)$/;"
      "function isBlock(el) { var d = getComputedStyle(el).display;"
      "  return !(d.indexOf('inline') === 0 || d === 'contents' || d === 'none'); }"
      "function blockFor(n) { for (var p = n.parentNode; p && p !== b; p = p.parentNode) {"
      "    if (!blockOf.has(p)) blockOf.set(p, isBlock(p)); if (blockOf.get(p)) return p; } return b; }"
      "var w = document.createTreeWalker(b, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {"
      "  acceptNode: function (n) { return n.nodeType === 1 && skip.test(n.nodeName)"
      "    ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT; } });"
      "for (var n = w.nextNode(); n; n = w.nextNode()) {"
      "  if (n.nodeType === 1) { if (n.nodeName === 'BR') broke = true; continue; }"
      // white space the page does not show (between blocks) is no text of it
      "  if (!/[^ \\t\\n\\r\\f]/.test(n.data)) { var q = document.createRange(); q.selectNodeContents(n);"
      "    if (!q.getClientRects().length) continue; }"
      "  var blk = blockFor(n);"
      "  if (nodes.length && (blk !== lastBlock || broke)) ++line;"
      "  lastBlock = blk; broke = false; nodes.push(n); lines.push(line); }";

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

namespace {

// The tree walk shared by the whole and the partial read: length-prefixed
// pieces, cheap to build here and to read back: element "E" name attrs
// children ")", text "T", comment "C", doctype "D"; a string is its length,
// ":" and its characters. Every template met gets its content watched, as
// the walk reads that content.
const char *const kTreeWalk
    = "var out = [];"
      "function str(s) { out.push(s.length, ':', s); }"
      "function doctype(n) {"
      "  var s = '<!DOCTYPE ' + n.name;"
      "  if (n.publicId) s += ' PUBLIC \"' + n.publicId + '\"';"
      "  if (n.systemId) s += (n.publicId ? '' : ' SYSTEM') + ' \"' + n.systemId + '\"';"
      "  return s + '>';"
      "}"
      "function walk(n) {"
      "  switch (n.nodeType) {"
      "  case 1: {"
      "    out.push('E'); str(n.localName);"
      "    var a = n.attributes; out.push(a.length, ':');"
      "    for (var i = 0; i < a.length; ++i) { str(a[i].name); str(a[i].value); }"
      "    var t = n.localName === 'template' && n.content;"
      "    if (t) watchContent(n);"
      "    var kids = t ? n.content.childNodes : n.childNodes;"
      "    for (var k = 0; k < kids.length; ++k) walk(kids[k]);"
      "    out.push(')'); return;"
      "  }"
      "  case 3: case 4: out.push('T'); str(n.data); return;"
      "  case 8: out.push('C'); str(n.data); return;"
      "  case 10: out.push('D'); str(doctype(n)); return;"
      "  }"
      "}";

// The watch over the document since its last whole read: which nodes had
// their children, attributes or text changed. A change inside a template's
// content counts as a change of the template; one of the document's own
// children, as a change of everything.
const char *const kWatch
    = "var w = window.__xetWatch;"
      "function watchContent(t) {"
      "  if (w && !w.contents.has(t.content)) {"
      "    w.contents.set(t.content, t);"
      "    w.observer.observe(t.content, w.options);"
      "  }"
      "}"
      "function owner(n) {"
      "  for (;;) {"
      "    var root = n.getRootNode(); if (root.nodeType !== 11) return n;"
      "    n = w.contents.get(root); if (!n) return null;"
      "  }"
      "}"
      "function note(records) {"
      "  for (var i = 0; i < records.length; ++i) {"
      "    var r = records[i], n = r.type === 'characterData' ? r.target.parentNode : r.target;"
      "    n = n && owner(n);"
      "    if (!n) continue;"
      "    if (n.nodeType === 9) w.whole = true; else w.dirty.add(n);"
      "  }"
      "}";

} // namespace

QString documentTree()
{
    // Starts a new watch, in the same step as the read: no change can fall
    // between the two.
    return wrap(QString::fromLatin1(kTreeWalk) + QString::fromLatin1(kWatch)
                + QStringLiteral(
                    "if (w) w.observer.disconnect();"
                    "w = window.__xetWatch = { token: Math.random().toString(36).slice(2) + Date.now(),"
                    "  dirty: new Set(), whole: false, contents: new WeakMap(),"
                    "  options: { subtree: true, childList: true, attributes: true, characterData: true } };"
                    "w.observer = new MutationObserver(function (records) { note(records); });"
                    "w.observer.observe(document, w.options);"
                    "out.push('R');"
                    "for (var n = document.firstChild; n; n = n.nextSibling) walk(n);"
                    "out.push(')');"
                    "return [w.token, out.join('')];"));
}

QString documentTreeChanges(const QString &token)
{
    // The outermost changed elements since the last read, each with its
    // place (child numbers from the document down, counted as the tree
    // counts them: neighbouring texts as one, empty texts and other nodes
    // not at all) and its subtree. null: the watch cannot say (another
    // document, or one of its own children changed).
    return wrap(
        QString::fromLatin1(kTreeWalk) + QString::fromLatin1(kWatch)
        + QStringLiteral(
              "if (!w || w.token !== %1) return null;"
              "note(w.observer.takeRecords());"
              "if (w.whole) return null;"
              "function place(n) {"
              "  var i = -1, text = false;"
              "  for (var c = n.parentNode.firstChild; c; c = c.nextSibling) {"
              "    var t = c.nodeType;"
              "    if (t === 3 || t === 4) { if (c.data.length && !text) { ++i; text = true; } continue; }"
              "    if (t !== 1 && t !== 8 && t !== 10) continue;"
              "    ++i; text = false;"
              "    if (c === n) return i;"
              "  }"
              "  return -1;"
              "}"
              "var tops = new Set();"
              "w.dirty.forEach(function (d) {"
              "  if (!d.isConnected) return;"
              // nodes below a template's own children are not in the tree: the template stands for them
              "  for (var a = d.parentNode; a && a.nodeType === 1; a = a.parentNode)"
              "    if (a.localName === 'template' && a.content) d = a;"
              "  for (var a = d.parentNode; a && a.nodeType === 1; a = a.parentNode)"
              "    if (w.dirty.has(a)) return;"
              "  tops.add(d);"
              "});"
              "w.dirty = new Set();"
              "var items = [];"
              "var ok = true;"
              "tops.forEach(function (d) {"
              "  var path = [];"
              "  for (var n = d; n.parentNode; n = n.parentNode) {"
              "    var i = place(n); if (i < 0) { ok = false; return; } path.unshift(i);"
              "  }"
              "  if (n.nodeType !== 9) { ok = false; return; }"
              "  out = []; walk(d); items.push([path, out.join('')]);"
              "});"
              "if (!ok) { w.whole = true; return null; }"
              "return [w.token, items];")
              .arg(literal(token)));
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

// What the user types or ticks in a form field of the edited page changes
// only the field's live state, which no save reads: it is made the field's
// content (a text area's text, a box's value, checked, selected), as the
// page then shows it, and counts as a change. Password boxes excepted.
const char *const kKeepFieldEdits
    = "if (!window.__xetFields) { window.__xetFields = true;"
      "  var keep = function (e) {"
      "    if (document.designMode !== 'on') return;"
      "    var t = e.target, n = t && t.localName, changed = false;"
      "    function same(a, b, set) { if (a !== b) { set(); changed = true; } }"
      "    if (n === 'textarea') same(t.defaultValue, t.value, function () { t.defaultValue = t.value; });"
      "    else if (n === 'input' && (t.type === 'checkbox' || t.type === 'radio')) {"
      "      var all = t.type === 'radio' && t.name ? document.getElementsByName(t.name) : [t];"
      "      for (var i = 0; i < all.length; ++i) { var r = all[i];"
      "        if (r.localName === 'input' && r.type === t.type && r.form === t.form)"
      "          same(r.defaultChecked, r.checked, function () { r.defaultChecked = r.checked; }); }"
      // a password typed in (a login tried out) must never go into the page
      "    } else if (n === 'input' && t.type !== 'file' && t.type !== 'password')"
      "      same(t.defaultValue, t.value, function () { t.defaultValue = t.value; });"
      "    else if (n === 'select')"
      "      for (var i = 0; i < t.options.length; ++i) { var o = t.options[i];"
      "        same(o.defaultSelected, o.selected, function () { o.defaultSelected = o.selected; }); }"
      "    if (changed) window.__xetChanged = true;"
      "  };"
      "  document.addEventListener('input', keep, true); document.addEventListener('change', keep, true); }";

QString setDesignMode(bool on)
{
    return wrap((on ? QString::fromLatin1(kKeepFieldEdits) : QString())
                + QStringLiteral("document.designMode = '%1'; return document.designMode === '%1';")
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
    body += QStringLiteral("return e ? [true, e.tagName, e.outerHTML, %1] : [false, '', '', []];")
                .arg(QLatin1String(kAttributesOfE));
    return wrap(body);
}

QString rememberedElement()
{
    return wrap(QStringLiteral(
                    "var e = window.__xetPicked;"
                    "return (e && e.isConnected) ? [true, e.tagName, e.outerHTML, %1] : [false, '', '', []];")
                    .arg(QLatin1String(kAttributesOfE)));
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

QString changeElementAttributes(const QList<QPair<QString, QString>> &set, const QStringList &remove)
{
    QJsonArray sets;
    for (const auto &a : set)
        sets.append(QJsonArray{a.first, a.second});
    QString body
        = QStringLiteral(
              "var e = window.__xetPicked, set = %1, rem = %2;"
              "if (!e || !e.isConnected) return false;"
              // A name the page cannot hold stops the change before anything is touched.
              "for (var i = 0; i < set.length; ++i) document.createAttribute(set[i][0]);"
              "for (var i = 0; i < rem.length; ++i) e.removeAttribute(rem[i]);"
              "for (var i = 0; i < set.length; ++i)"
              "  if (e.getAttribute(set[i][0]) !== set[i][1]) e.setAttribute(set[i][0], set[i][1]);")
              .arg(QString::fromUtf8(QJsonDocument(sets).toJson(QJsonDocument::Compact)),
                   QString::fromUtf8(
                       QJsonDocument(QJsonArray::fromStringList(remove)).toJson(QJsonDocument::Compact)));
    body += QString::fromLatin1(kMarkChanged);
    body += QStringLiteral("return true;");
    return wrap(body);
}

QString textNodes()
{
    QString body = QString::fromLatin1(kCollectText);
    // Where the selection starts and ends, as node and offset; a boundary
    // between nodes counts as the start of the next text node.
    body += QStringLiteral(
        "function at(c, o, r) { var i = nodes.indexOf(c); if (i >= 0) return [i, o];"
        "  for (var k = 0; k < nodes.length; ++k) {"
        "    var p = document.createRange(); p.setStart(nodes[k], 0);"
        "    if (p.compareBoundaryPoints(Range.START_TO_START, r) >= 0) return [k, 0]; }"
        "  return [nodes.length ? nodes.length - 1 : -1, nodes.length ? nodes[nodes.length - 1].length : 0]; "
        "}"
        "var a = [-1, 0], z = [-1, 0], s = window.getSelection();"
        "if (s && s.rangeCount) { var r = s.getRangeAt(0);"
        "  a = at(r.startContainer, r.startOffset, r);"
        "  var e = document.createRange(); e.setStart(r.endContainer, r.endOffset);"
        "  z = at(r.endContainer, r.endOffset, e); }"
        "return [nodes.map(function (t) { return t.data; }), lines, a[0], a[1], z[0], z[1]];");
    return wrap(body);
}

QString editTextNodes(const QJsonArray &edits, int expected, bool select, bool undoable)
{
    QString body = QString::fromLatin1(kCollectText);
    body += QStringLiteral("var ed = %1; if (nodes.length !== %2) return false;"
                           "for (var i = 0; i < ed.length; ++i) { var t = nodes[ed[i][0]];"
                           "  if (!t || ed[i][1] + ed[i][2] > t.length"
                           "      || t.data.substr(ed[i][1], ed[i][2]) !== ed[i][4]) return false; }"
                           "var sel = %3;")
                // One pass: a "%2" in the page's new text stays as it is.
                .arg(QString::fromUtf8(QJsonDocument(edits).toJson(QJsonDocument::Compact)),
                     QString::number(expected), select ? QStringLiteral("true") : QStringLiteral("false"));
    // While the page is edited each match goes through the engine's own
    // editing, so that its undo brings the text back; the whitespace of the
    // page is kept as it is meanwhile, or the engine would rewrite spaces
    // beside a match as no-break spaces. A line break in the new text is
    // the engine's line break, which keeps it as a line end of the text.
    body
        += QStringLiteral(
               "if (%1 && document.designMode === 'on') {"
               "  if (!window.__xetCounting) { window.__xetCounting = true; window.__xetInputs = 0;"
               "    document.addEventListener('input', function (e) {"
               "      window.__xetInputs++; window.__xetLastInput = e.inputType; }, true); }"
               "  var matches = [];"
               "  for (var i = 0; i < ed.length; ++i)"
               "    if (ed[i][5] && matches.length) matches[matches.length - 1].push(ed[i]); else "
               "matches.push([ed[i]]);"
               "  var keep = new CSSStyleSheet(); keep.replaceSync('* { white-space: pre-wrap !important; "
               "}');"
               "  var sheets = document.adoptedStyleSheets; document.adoptedStyleSheets = "
               "sheets.concat([keep]);"
               "  var s = window.getSelection(), steps = 0, ok = true, pick = null;"
               "  function run(c, v) { if (ok) { ok = document.execCommand(c, false, v); if (ok) ++steps; } }"
               "  for (var m = matches.length - 1; m >= 0 && ok; --m) {"
               "    var a = matches[m][0], z = matches[m][matches[m].length - 1];"
               "    if (matches[m].length === 1 && a[3] === a[4]) continue;"
               "    var r = document.createRange(); r.setStart(nodes[a[0]], a[1]); r.setEnd(nodes[z[0]], "
               "z[1] + "
               "z[2]);"
               "    s.removeAllRanges(); s.addRange(r);"
               "    var lines = a[3].split('\\n');"
               "    for (var k = 0; k < lines.length; ++k) {"
               "      if (k) run('insertLineBreak');"
               // a lone tab would be put into a span of its own
               "      if (lines[k] === '\\t') { run('insertText', '\\t\\u200b'); run('delete'); }"
               "      else if (k === 0 || lines[k].length) run('insertText', lines[k]);"
               "    }"
               "    if (sel && m === matches.length - 1 && ok && s.rangeCount && nodes[a[0]].isConnected) {"
               "      pick = document.createRange(); var e = s.getRangeAt(0);"
               "      pick.setStart(nodes[a[0]], Math.min(a[1], nodes[a[0]].length)); "
               "pick.setEnd(e.endContainer, "
               "e.endOffset);"
               "    }"
               "  }"
               "  document.adoptedStyleSheets = sheets;"
               // a step the engine refused: what was done is taken back
               "  if (!ok) { while (steps-- > 0) document.execCommand('undo'); return false; }"
               "  if (pick) { s.removeAllRanges(); s.addRange(pick); }"
               // one undo takes back the whole replacement while it is the last step
               "  window.__xetGroup = { redo: false, steps: steps, at: window.__xetInputs, page: b.innerHTML "
               "};"
               "  return true;"
               "}")
               .arg(undoable ? QStringLiteral("true") : QStringLiteral("false"));
    // From the last to the first, so earlier offsets stay right.
    body += QStringLiteral("for (var i = ed.length - 1; i >= 0; --i) nodes[ed[i][0]].replaceData(ed[i][1], "
                           "ed[i][2], ed[i][3]);");
    if (select)
        // The new text is selected: the last edit that wrote some (or where the last one was).
        body += QStringLiteral(
            "if (ed.length) { var li = ed.length - 1;"
            "  for (var i = ed.length - 1; i >= 0; --i) if (ed[i][3].length) { li = i; break; }"
            "  var l = ed[li], t = nodes[l[0]], before = 0;"
            "  for (var i = 0; i < li; ++i) if (ed[i][0] === l[0]) before += ed[i][3].length - ed[i][2];"
            "  var r = document.createRange(); r.setStart(t, l[1] + before);"
            "  r.setEnd(t, l[1] + before + l[3].length);"
            "  var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); }");
    // A replacement is the user's edit in editing mode or not: outside it
    // no undo sees it, and leaving the page must still ask.
    body += QStringLiteral("window.__xetChanged = true; return true;");
    return wrap(body);
}

QString undo(bool redo)
{
    return wrap(
        QStringLiteral("var redo = %1, g = window.__xetGroup, n = 1, b = document.body;"
                       // the group is the last step when nothing was done since, or
                       // what was done since has been undone: the page is as the group left it
                       "var grouped = !!g && !!b && g.redo === redo && (g.at === window.__xetInputs"
                       "  || (/^history/.test(window.__xetLastInput) && b.innerHTML === g.page));"
                       "if (grouped) n = g.steps;"
                       "var done = 0;"
                       "while (done < n && document.execCommand(redo ? 'redo' : 'undo')) ++done;"
                       "window.__xetGroup = grouped && done"
                       "  ? { redo: !redo, steps: done, at: window.__xetInputs, page: b.innerHTML } : g;"
                       "return done > 0;")
            .arg(redo ? QStringLiteral("true") : QStringLiteral("false")));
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
              // An element never lands inside one of its own kind that cannot
              // hold it (a link in a link): it goes before or after that one.
              "var t = document.createElement('template'); t.innerHTML = h;"
              "var heading = /^H[1-6]$/;"
              "var stops = { LI: /^(UL|OL|MENU)$/, DT: /^DL$/, DD: /^DL$/, OPTION: "
              "/^(SELECT|DATALIST|OPTGROUP)$/,"
              "  TR: /^(TABLE|TBODY|THEAD|TFOOT)$/, TD: /^TR$/, TH: /^TR$/ };"
              "var kinds = /^(A|P|LI|DT|DD|OPTION|BUTTON|FORM|LABEL|TR|TD|TH|H[1-6])$/;"
              "var outer = null;"
              "for (var c = t.content.firstElementChild; c; c = c.nextElementSibling) {"
              "  if (!kinds.test(c.tagName)) continue;"
              "  for (var n = r.startContainer; n && n !== document.body; n = n.parentNode) {"
              "    if (n.nodeType !== 1) continue;"
              "    if (stops[c.tagName] && stops[c.tagName].test(n.tagName)) break;"
              "    if (n.tagName === c.tagName || (heading.test(c.tagName) && heading.test(n.tagName)))"
              "      if (!outer || n.contains(outer)) outer = n;"
              "  }"
              "}"
              "if (outer) {"
              "  var head = document.createRange(); head.setStartBefore(outer); "
              "head.setEnd(r.startContainer, r.startOffset);"
              "  var atStart = head.toString() === '' && "
              "!head.cloneContents().querySelector('img,input,br,hr,iframe,object');"
              "  if (atStart) r.setStartBefore(outer); else r.setStartAfter(outer);"
              "  r.collapse(true);"
              "}"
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

QString setDocumentSource(const QString &html)
{
    QString body = QStringLiteral(
                       // parsed with scripting off, as the view parses its pages
                       "var parsed = new DOMParser().parseFromString(%1, 'text/html');"
                       "for (var n = document.firstChild; n;) {"
                       "  var next = n.nextSibling; if (n.nodeType !== 10) document.removeChild(n); n = next;"
                       "}"
                       "for (var m = parsed.firstChild; m; m = m.nextSibling)"
                       "  if (m.nodeType !== 10) document.appendChild(document.importNode(m, true));")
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
