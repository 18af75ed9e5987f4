#pragma once
// CodeEditor over a QsciScintilla widget, made on its first use: a window
// starts quicker without editors nobody has opened yet. Until then it reads
// as the empty, unmodified editor it would be.
#include "editing/codeeditor.h"

#include <functional>

class QsciScintilla;

namespace xet {

class QsciCodeEditor : public CodeEditor
{
public:
    explicit QsciCodeEditor(QsciScintilla &editor) : m_editor(&editor) {}
    explicit QsciCodeEditor(std::function<QsciScintilla &()> make) : m_make(std::move(make)) {}

    // Makes the widget when it is not there yet.
    QsciScintilla &editor() const;
    bool hasEditor() const { return m_editor != nullptr; }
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
    std::function<QsciScintilla &()> m_make;
    mutable QsciScintilla *m_editor = nullptr;
    long m_fillWrap = 0;
    long m_fillEvents = 0;
};

} // namespace xet
