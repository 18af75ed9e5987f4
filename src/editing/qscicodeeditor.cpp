#include "editing/qscicodeeditor.h"
#include "editing/highlighterlexers.h"
#include "platform/textcodec.h"

#include <Qsci/qsciscintilla.h>

namespace xet {

QsciScintilla &QsciCodeEditor::editor() const
{
    if (!m_editor)
        m_editor = &m_make();
    return *m_editor;
}

QString QsciCodeEditor::text() const
{
    if (!m_editor)
        return QString();
    // QsciScintilla's own reading drops a U+FEFF at the start of the text:
    // a file that carries two byte order marks would lose one at saving
    const int length = int(editor().SendScintilla(QsciScintilla::SCI_GETLENGTH));
    // bytes() ends with a NUL of its own
    return utf8Text(QByteArrayView(editor().bytes(0, length)).first(length));
}

void QsciCodeEditor::setText(const QString &text)
{
    editor().setText(text);
}

void QsciCodeEditor::beginFill()
{
    // a document that is still arriving is not an edit: nothing is recorded
    editor().SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 0UL);
    // emptied as setText() does: clearing all would also drop the measured
    // styles, and the first piece would pay for measuring every font again
    editor().SendScintilla(QsciScintilla::SCI_SETTEXT, 0UL, "");
    // wrapping lays out every line again after each piece; it waits for the end
    m_fillWrap = editor().SendScintilla(QsciScintilla::SCI_GETWRAPMODE);
    editor().SendScintilla(QsciScintilla::SCI_SETWRAPMODE, 0UL);
    // each change notice would count the characters up to its position
    // (for accessibility): quadratic over a growing document
    m_fillEvents = editor().SendScintilla(QsciScintilla::SCI_GETMODEVENTMASK);
    editor().SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK, 0UL);
}

void QsciCodeEditor::expectFill(qint64 bytes)
{
    // Room for the whole document at once: growing piece by piece copies the
    // text and its colouring again at every step, and keeps old and new
    // buffers side by side. A server may announce any size; past the bound
    // the editor grows as the text comes.
    constexpr qint64 kMostAtOnce = 64 * 1024 * 1024;
    if (bytes > 0 && bytes <= kMostAtOnce)
        editor().SendScintilla(QsciScintilla::SCI_ALLOCATE, static_cast<unsigned long>(bytes + 1));
}

void QsciCodeEditor::appendUtf8(QByteArrayView utf8)
{
    editor().SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()),
                           utf8.constData());
}

void QsciCodeEditor::endFill()
{
    editor().SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    editor().SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 1UL);
    editor().SendScintilla(QsciScintilla::SCI_SETWRAPMODE, static_cast<unsigned long>(m_fillWrap));
    editor().SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK, static_cast<unsigned long>(m_fillEvents));
    emit editor().textChanged(); // once for the whole document
}

void QsciCodeEditor::setLineEnd(LineEnd lineEnd)
{
    editor().setEolMode(lineEnd == LineEnd::CRLF ? QsciScintilla::EolWindows
                        : lineEnd == LineEnd::CR ? QsciScintilla::EolMac
                                                 : QsciScintilla::EolUnix);
}

bool QsciCodeEditor::isModified() const
{
    if (!m_editor)
        return false;
    return editor().isModified();
}

void QsciCodeEditor::setModified(bool modified)
{
    if (!m_editor && !modified)
        return;
    editor().setModified(modified);
}

int QsciCodeEditor::caretPosition() const
{
    if (!m_editor)
        return 0;
    int line = 0, index = 0;
    editor().getCursorPosition(&line, &index);
    return editor().positionFromLineIndex(line, index);
}

void QsciCodeEditor::setCaretPosition(int position)
{
    int line = 0, index = 0;
    editor().lineIndexFromPosition(position, &line, &index);
    editor().setCursorPosition(line, index);
}

void QsciCodeEditor::undo()
{
    editor().undo();
}

void QsciCodeEditor::redo()
{
    editor().redo();
}

void QsciCodeEditor::copy()
{
    editor().copy();
}

void QsciCodeEditor::cut()
{
    editor().cut();
}

void QsciCodeEditor::paste()
{
    editor().paste();
}

void QsciCodeEditor::focus()
{
    editor().setFocus();
}

HighlighterChoice QsciCodeEditor::SetGetHigh(const QString &code, const QString &path)
{
    return HighlighterLexers::SetGetHigh(editor(), code, path);
}

} // namespace xet
