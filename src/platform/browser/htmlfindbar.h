#pragma once
// The visual view's find bar: searches the shown page as the user types,
// Enter for the next match, Shift+Enter for the previous, Esc closes.
#include <QWebEngineFindTextResult>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWebEnginePage;

namespace xet {

class HtmlFindBar : public QWidget
{
    Q_OBJECT
public:
    explicit HtmlFindBar(QWebEnginePage *page, QWidget *parent = nullptr);

    // The view's page was replaced by a new one.
    void setPage(QWebEnginePage *page) { m_page = page; }
    void showAndFocus();
    void findNext();
    void findPrevious();
    void closeBar();

    QLineEdit *edit() const { return m_edit; }
    QLineEdit *replaceEdit() const { return m_replaceEdit; }
    bool matchCase() const;
    bool regex() const;
    QString resultText() const;
    // Matches of the last answered search, and which one is active (1-based).
    int matches() const { return m_matches; }
    int activeMatch() const { return m_active; }

signals:
    void searched(int matches, int active);
    // The user asked to replace the next match (or every match) of the
    // search text with the replacement text.
    void replaceRequested(bool all);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void find(bool backward);
    void showResult(const QWebEngineFindTextResult &result);

    QWebEnginePage *m_page;
    QLineEdit *m_edit;
    QCheckBox *m_caseSensitive;
    QCheckBox *m_regex = nullptr;
    QLineEdit *m_replaceEdit = nullptr;
    QLabel *m_result;
    int m_matches = 0;
    int m_active = 0;
};

} // namespace xet
