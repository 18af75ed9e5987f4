#include "editing/qscicodeeditor.h"
#include "editing/highlighterlexers.h"
#include "platform/textcodec.h"

#include <Qsci/qsciscintilla.h>

namespace xet {

QString QsciCodeEditor::text() const
{
    // QsciScintilla's own reading drops a U+FEFF at the start of the text:
    // a file that carries two byte order marks would lose one at saving
    const int length = int(m_editor.SendScintilla(QsciScintilla::SCI_GETLENGTH));
    // bytes() ends with a NUL of its own
    return utf8Text(QByteArrayView(m_editor.bytes(0, length)).first(length));
}

void QsciCodeEditor::setText(const QString &text)
{
    m_editor.setText(text);
}

void QsciCodeEditor::beginFill()
{
    // a document that is still arriving is not an edit: nothing is recorded
    m_editor.SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 0UL);
    // emptied as setText() does: clearing all would also drop the measured
    // styles, and the first piece would pay for measuring every font again
    m_editor.SendScintilla(QsciScintilla::SCI_SETTEXT, 0UL, "");
    // wrapping lays out every line again after each piece; it waits for the end
    m_fillWrap = m_editor.SendScintilla(QsciScintilla::SCI_GETWRAPMODE);
    m_editor.SendScintilla(QsciScintilla::SCI_SETWRAPMODE, 0UL);
    // each change notice would count the characters up to its position
    // (for accessibility): quadratic over a growing document
    m_fillEvents = m_editor.SendScintilla(QsciScintilla::SCI_GETMODEVENTMASK);
    m_editor.SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK, 0UL);
}

void QsciCodeEditor::expectFill(qint64 bytes)
{
    // Room for the whole document at once: growing piece by piece copies the
    // text and its colouring again at every step, and keeps old and new
    // buffers side by side. A server may announce any size; past the bound
    // the editor grows as the text comes.
    constexpr qint64 kMostAtOnce = 64 * 1024 * 1024;
    if (bytes > 0 && bytes <= kMostAtOnce)
        m_editor.SendScintilla(QsciScintilla::SCI_ALLOCATE, static_cast<unsigned long>(bytes + 1));
}

void QsciCodeEditor::appendUtf8(QByteArrayView utf8)
{
    m_editor.SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()),
                           utf8.constData());
}

void QsciCodeEditor::endFill()
{
    m_editor.SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    m_editor.SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 1UL);
    m_editor.SendScintilla(QsciScintilla::SCI_SETWRAPMODE, static_cast<unsigned long>(m_fillWrap));
    m_editor.SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK, static_cast<unsigned long>(m_fillEvents));
    emit m_editor.textChanged(); // once for the whole document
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
