#pragma once
// The multi-page dialog: one modal window whose pages (no tabs) serve as the
// session manager, remote browser, options, search, update and tag wizards.
// This class is the frame they share; each page's owner fills its page and
// plugs its work into the hooks below.
#include "dialog/dialoggeometry.h"

#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QsciScintilla;

namespace xet {

class Reporter;

class TfrmInput : public QDialog
{
    Q_OBJECT
public:
    // `mainWindow` is what the dialog centres on (and its parent).
    explicit TfrmInput(Reporter &reporter, QWidget *mainWindow = nullptr);
    ~TfrmInput() override;

    // Shows `page` modally and returns once it has closed, after the page's
    // follow-up. Returns true when the user confirmed; false also when the
    // dialog could not open (connect window up, already open, bad page), in
    // which case the confirmed flag keeps its last value.
    bool OpenWiz(int page, int width, int height, const QString &caption);

    void ShowStatus(const QString &text);
    QString statusText() const;
    // Waiting display: a non-empty text hides OK and Cancel and shows it on
    // the waiting page; `page` (or `otherPage` when page is -1) becomes active.
    void Wait(const QString &text, int page, int otherPage);

    void btnwiz1Click(); // OK
    void btnwiz9Click(); // third button
    void btnwiz2Click(); // Cancel
    void chk_wiz11Click();
    void chk_wiz12Click();

    bool Confirmed() const { return m_confirmed; }
    bool ReplaceFlag() const { return m_replace; }
    int activePage() const;
    void setActivePage(int page);
    int openedPage() const { return m_openedPage; }
    QWidget *page(int index) const;
    QsciScintilla *syn() const { return m_syn; }
    QGroupBox *grpbrowse() const { return m_grpbrowse; }
    QCheckBox *chkWiz11() const { return m_chkWiz11; }
    QCheckBox *chkWiz12() const { return m_chkWiz12; }
    DialogSizeMemory &sizeMemory() { return m_sizes; }

    // A page owner's part of an opening. Every hook is optional.
    struct PageHooks
    {
        std::function<void()> prepare;  // before showing: select, fill, set state
        std::function<void()> shown;    // after placement: fill lists, focus
        std::function<bool()> accept;   // OK's own work; false keeps the dialog open
        std::function<void()> third;    // third button (options, search pages)
        std::function<void()> finished; // after closing (read Confirmed()/ReplaceFlag())
        std::function<bool()> canClose; // false keeps the dialog open (work still running)
    };
    PageHooks &hooks(int page);

    // Surroundings, replaceable so tests can put the dialog anywhere.
    std::function<bool()> connectWindowVisible;
    std::function<QPoint()> pointerPosition;
    std::function<QRect()> screenGeometry;
    std::function<int()> taskBarHeight;
    std::function<QRect()> mainGeometry;

    // Work of other windows and subsystems.
    std::function<bool()> GenCode;                      // code into the status bar
    std::function<void(const QString &)> codeConfirmed; // a wizard's code was confirmed
    std::function<void(const QString &topic)> showHelp;
    std::function<QString()> tagDescription; // empty: the tag has none
    std::function<void()> settleSourceUpload;
    std::function<void(bool enabled)> browserActionsEnabled;
    std::function<void()> directCodeToggled; // chk_wiz12 clicked

signals:
    // After the dialog has been placed and shown for an opening.
    void shown(int page);

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    void F1();
    void afterClose(int page);
    void applyBorder();
    QRect screenFor(QPoint pointer) const;

    Reporter &m_reporter;
    QPointer<QWidget> m_mainWindow;
    QStackedWidget *m_pg = nullptr;
    void growToContents();
    std::array<QWidget *, DialogPage::Count> m_pages{};
    QLabel *m_lblinfo = nullptr;
    QsciScintilla *m_syn = nullptr;
    QCheckBox *m_chkWiz11 = nullptr;
    QCheckBox *m_chkWiz12 = nullptr;
    QHBoxLayout *m_codeBoxes = nullptr;
    QGroupBox *m_grpbrowse = nullptr;
    QPushButton *m_btnwiz9 = nullptr;
    QPushButton *m_btnwiz1 = nullptr;
    QPushButton *m_btnwiz2 = nullptr;
    QStatusBar *m_status = nullptr;
    QLabel *m_statusText = nullptr;

    std::array<PageHooks, DialogPage::Count> m_hooks;
    DialogSizeMemory m_sizes;
    bool m_confirmed = false;
    bool m_replace = false;
    bool m_opening = false;
    bool m_fixedBorder = false;
    bool m_closeApproved = false;
    int m_openedPage = -1;
};

} // namespace xet
