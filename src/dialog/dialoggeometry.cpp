/*
 * Computes where a dialog opens and remembers a size per page as text. Positions are plain
 * arithmetic on rectangles. Sizes are stored unparsed and checked only when read back, so a
 * malformed entry simply yields no size.
 */
#include "dialog/dialoggeometry.h"

namespace xet {

QSize openingSize(int width, int height)
{
    return {width, height + 15};
}

namespace {
// One axis: centre on the pointer, flush with the far edge when it would
// pass it, else not before the near edge.
int clampAxis(int pointer, int length, int nearEdge, int farEdge)
{
    // With pointer 1900, length 400 and far edge 1920, the start is 1700 and the end 2100, so the
    // start moves back to 1520.
    int start = pointer - length / 2;
    if (start + length > farEdge)
        start = farEdge - length;
    else if (start < nearEdge)
        start = nearEdge;
    return start;
}
} // namespace

QPoint placeAtPointer(QPoint pointer, QSize own, const QRect &screen, int taskBarHeight)
{
    // This is one past the last column, which QRect::right() would not give.
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height() - qMax(0, taskBarHeight);
    return {clampAxis(pointer.x(), own.width(), screen.x(), right),
            clampAxis(pointer.y(), own.height(), screen.y(), bottom)};
}

QPoint centreOn(const QRect &main, QSize own)
{
    return {main.x() + main.width() / 2 - own.width() / 2, main.y() + main.height() / 2 - own.height() / 2};
}

DialogSizeMemory::DialogSizeMemory()
{
    // One entry per page up front keeps the index valid for each page that isValid() accepts.
    for (int i = 0; i < DialogPage::Count; ++i)
        m_entries << QStringLiteral("|");
}

std::optional<QSize> DialogSizeMemory::size(int page) const
{
    if (!DialogPage::isValid(page))
        return std::nullopt;
    // "640|480" gives 640 by 480; the initial "|" gives two empty parts, which fail the
    // conversion.
    const QStringList parts = m_entries.at(page).split(u'|');
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false;
    bool okH = false;
    const int w = parts.at(0).trimmed().toInt(&okW);
    const int h = parts.at(1).trimmed().toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0)
        return std::nullopt;
    return QSize(w, h);
}

void DialogSizeMemory::remember(int page, QSize size)
{
    setEntry(page, QString::number(size.width()) + u'|' + QString::number(size.height()));
}

QString DialogSizeMemory::entry(int page) const
{
    return DialogPage::isValid(page) ? m_entries.at(page) : QString();
}

void DialogSizeMemory::setEntry(int page, const QString &text)
{
    if (DialogPage::isValid(page))
        m_entries[page] = text;
}

} // namespace xet
