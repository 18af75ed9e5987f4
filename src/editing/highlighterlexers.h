#pragma once
// The QScintilla lexers behind the highlighter choices.
#include "editing/highlighters.h"

class QObject;
class QsciLexer;
class QsciScintilla;

namespace xet::HighlighterLexers {

// A new lexer for `kind` (null for none), owned by `parent`.
QsciLexer *create(Highlighter kind, QObject *parent);

// Removes the editor's colouring, then sets the one chosen by `code` and
// `path`; the editor owns the new lexer and the old one is deleted.
HighlighterChoice SetGetHigh(QsciScintilla &editor, const QString &code, const QString &path);

} // namespace xet::HighlighterLexers
