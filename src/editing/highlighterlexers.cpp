#include "editing/highlighterlexers.h"

#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

namespace xet::HighlighterLexers {

namespace {

// Scintilla's HTML lexer started in PHP: a .php file is code from its first
// character, with HTML outside "?>" ... "<?" as usual.
class PhpLexer : public QsciLexerHTML
{
public:
    using QsciLexerHTML::QsciLexerHTML;
    const char *language() const override { return "PHP"; }
    const char *lexer() const override { return "phpscript"; }
};

} // namespace

QsciLexer *create(Highlighter kind, QObject *parent)
{
    switch (kind) {
    case Highlighter::Html: {
        // One lexer covers the embedded <style>, <script> and <? ?> blocks;
        // tags are matched without regard to case.
        auto *lexer = new QsciLexerHTML(parent);
        lexer->setCaseSensitiveTags(false);
        return lexer;
    }
    case Highlighter::Css:
        return new QsciLexerCSS(parent);
    case Highlighter::JavaScript:
        return new QsciLexerJavaScript(parent);
    case Highlighter::Php:
        return new PhpLexer(parent);
    case Highlighter::Xml:
        return new QsciLexerXML(parent);
    case Highlighter::None:
        break;
    }
    return nullptr;
}

HighlighterChoice SetGetHigh(QsciScintilla &editor, const QString &code, const QString &path)
{
    QsciLexer *old = editor.lexer();
    editor.setLexer(nullptr);
    if (old && old->parent() == &editor)
        old->deleteLater();
    const HighlighterChoice choice = Highlighters::choose(code, path);
    if (QsciLexer *lexer = create(choice.kind, &editor))
        editor.setLexer(lexer);
    return choice;
}

} // namespace xet::HighlighterLexers
