#include "editing/qscicodeeditor.h"
#include "editing/highlighterlexers.h"

#include <Qsci/qsciscintilla.h>

namespace xet {

QString QsciCodeEditor::text() const
{
    return m_editor.text();
}

void QsciCodeEditor::setText(const QString &text)
{
    m_editor.setText(text);
}

void QsciCodeEditor::setUtf8Text(const QByteArray &utf8)
{
    // the editor works in UTF-8: the bytes go in as they are; a freshly
    // loaded document has nothing to undo, so no undo copy is recorded
    m_editor.SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 0UL);
    m_editor.SendScintilla(QsciScintilla::SCI_SETTEXT, utf8.constData());
    m_editor.SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    m_editor.SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 1UL);
}

void QsciCodeEditor::setLineEnd(LineEnd lineEnd)
{
    m_editor.setEolMode(lineEnd == LineEnd::CRLF ? QsciScintilla::EolWindows
                        : lineEnd == LineEnd::CR ? QsciScintilla::EolMac
                                                 : QsciScintilla::EolUnix);
}

bool QsciCodeEditor::isModified() const
{
    return m_editor.isModified();
}

void QsciCodeEditor::setModified(bool modified)
{
    m_editor.setModified(modified);
}

int QsciCodeEditor::caretPosition() const
{
    int line = 0, index = 0;
    m_editor.getCursorPosition(&line, &index);
    return m_editor.positionFromLineIndex(line, index);
}

void QsciCodeEditor::setCaretPosition(int position)
{
    int line = 0, index = 0;
    m_editor.lineIndexFromPosition(position, &line, &index);
    m_editor.setCursorPosition(line, index);
}

void QsciCodeEditor::undo()
{
    m_editor.undo();
}

void QsciCodeEditor::redo()
{
    m_editor.redo();
}

void QsciCodeEditor::copy()
{
    m_editor.copy();
}

void QsciCodeEditor::cut()
{
    m_editor.cut();
}

void QsciCodeEditor::paste()
{
    m_editor.paste();
}

void QsciCodeEditor::focus()
{
    m_editor.setFocus();
}

HighlighterChoice QsciCodeEditor::SetGetHigh(const QString &code, const QString &path)
{
    return HighlighterLexers::SetGetHigh(m_editor, code, path);
}

} // namespace xet
