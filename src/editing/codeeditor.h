#pragma once
// A source editor as the editing workflow sees it (the code view and the
// source pane). The QScintilla implementation lives in the GUI library.
#include "editing/highlighters.h"
#include "platform/textcodec.h"

#include <QString>

namespace xet {

class CodeEditor
{
public:
    virtual ~CodeEditor() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
    // A document filled while it arrives: beginFill() empties the editor,
    // appendUtf8() adds text, endFill() leaves nothing to undo.
    virtual void beginFill() { setText(QString()); }
    // The size the document is announced with, in UTF-8 bytes: only a hint.
    virtual void expectFill(qint64 bytes) { Q_UNUSED(bytes); }
    virtual void appendUtf8(QByteArrayView utf8) { setText(text() + QString::fromUtf8(utf8)); }
    virtual void endFill() {}
    // The line end that Enter and pasted text get.
    virtual void setLineEnd(LineEnd lineEnd) { Q_UNUSED(lineEnd); }
    virtual bool isModified() const = 0;
    virtual void setModified(bool modified) = 0;
    virtual int caretPosition() const = 0;
    virtual void setCaretPosition(int position) = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void copy() = 0;
    virtual void cut() = 0;
    virtual void paste() = 0;
    virtual void focus() = 0;
    // Removes the colouring, then sets the one chosen by `code` or `path`.
    virtual HighlighterChoice SetGetHigh(const QString &code, const QString &path) = 0;
};

} // namespace xet
