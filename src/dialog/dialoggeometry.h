#pragma once
// Where the multi-page dialog goes and how big it is: rules that need no window.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <optional>

namespace xet {

// The pages callers pass to TfrmInput::OpenWiz.
namespace DialogPage {
inline constexpr int Sessions = 2;
inline constexpr int Waiting = 3;
inline constexpr int Code = 4;
inline constexpr int Wizard = 5;
inline constexpr int RemoteBrowser = 6;
inline constexpr int Options = 7;
inline constexpr int Search = 8;
inline constexpr int Update = 9;
inline constexpr int Count = 10;
inline bool isValid(int page)
{
    return page >= 0 && page < Count;
}
// Wizards open at the pointer and keep their own size.
inline bool isWizard(int page)
{
    return page == Code || page == Wizard;
}
} // namespace DialogPage

// The size asked for at an opening: the height gets room for the status bar.
QSize openingSize(int width, int height);

// Pages 4 and 5: the window's centre on the pointer, then pushed back inside
// the screen; the bottom limit is the top of the task bar. A window that does
// not fit lies flush with the right/bottom edge, as the rule says.
QPoint placeAtPointer(QPoint pointer, QSize own, const QRect &screen, int taskBarHeight);

// Every other page: centred on the main window.
QPoint centreOn(const QRect &main, QSize own);

// One "width|height" entry per page, "|" while nothing is remembered; for the
// run only.
class DialogSizeMemory
{
public:
    DialogSizeMemory();

    // The remembered size, if the entry holds two numbers.
    std::optional<QSize> size(int page) const;
    void remember(int page, QSize size);
    QString entry(int page) const;
    void setEntry(int page, const QString &text);

private:
    QStringList m_entries;
};

} // namespace xet
