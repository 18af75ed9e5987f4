#pragma once
// CodeEditor on a QScintilla editor (the code view and the source pane).
#include "editing/codeeditor.h"

class QsciScintilla;

namespace xet {

class QsciCodeEditor : public CodeEditor
{
public:
    explicit QsciCodeEditor(QsciScintilla &editor) : m_editor(editor) {}

    QsciScintilla &editor() { return m_editor; }
    QString text() const override;
    void setText(const QString &text) override;
    void beginFill() override;
    void expectFill(qint64 bytes) override;
    void appendUtf8(QByteArrayView utf8) override;
    void endFill() override;
    void setLineEnd(LineEnd lineEnd) override;
    bool isModified() const override;
    void setModified(bool modified) override;
    int caretPosition() const override;
    void setCaretPosition(int position) override;
    void undo() override;
    void redo() override;
    void copy() override;
    void cut() override;
    void paste() override;
    void focus() override;
    HighlighterChoice SetGetHigh(const QString &code, const QString &path) override;

private:
    QsciScintilla &m_editor;
    long m_fillWrap = 0;
    long m_fillEvents = 0;
};

} // namespace xet
