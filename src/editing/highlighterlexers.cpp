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

// which kind of ours a lexer of the editor is (a lexer made elsewhere has none)
constexpr char kKindProperty[] = "xetHighlighter";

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
    const HighlighterChoice choice = Highlighters::choose(code, path);
    QsciLexer *old = editor.lexer();
    // Our own lexers are never changed after they are made, so one of the
    // same kind is already what a new one would be; making it again sets
    // every style afresh and the editor measures all its fonts twice over.
    if (old && old->parent() == &editor && old->property(kKindProperty) == QVariant(int(choice.kind)))
        return choice;
    editor.setLexer(nullptr);
    if (old && old->parent() == &editor)
        old->deleteLater();
    if (QsciLexer *lexer = create(choice.kind, &editor)) {
        lexer->setProperty(kKindProperty, int(choice.kind));
        editor.setLexer(lexer);
    }
    return choice;
}

} // namespace xet::HighlighterLexers
