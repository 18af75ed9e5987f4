#pragma once
// Scripts the HTML view runs in its own script world: the page's scripts
// cannot see or disturb our variables, while the document is shared.
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace xet::detail::PageScripts {

// A JavaScript string literal holding `text`, safe for any content.
QString literal(const QString &text);

QString pageSource();
QString pageText();
// The whole document as [token, tree text], and a new watch of its changes
// under that token.
QString documentTree();
// What changed since the last read of the watch `token`: [token, [[path,
// subtree text]...]]; null when only a whole read can tell.
QString documentTreeChanges(const QString &token);
QString pictures();
QString links();
QString designMode();
QString setDesignMode(bool on);
QString queryCommandEnabled(const QString &command);
QString execCommand(const QString &command, bool showUi, const QString &value);
// `remember` keeps the element found for later reads and writes.
QString elementAt(double x, double y, bool remember);
QString rememberedElement();
QString setElementOuterHtml(const QString &html);
QString changeElementAttributes(const QList<QPair<QString, QString>> &set, const QStringList &remove);
QString textNodes();
// `edits`: [node, start, length, text, was, continues the match before] rows.
QString editTextNodes(const QJsonArray &edits, int expected, bool select, bool undoable);
// The engine's undo (redo); a replacement of many matches as one step.
QString undo(bool redo);
QString selection();
QString pasteHtml(const QString &html);
QString bodyInnerHtml();
QString setBodyInnerHtml(const QString &html);
QString setDocumentSource(const QString &html);
QString characterSet();

} // namespace xet::detail::PageScripts
