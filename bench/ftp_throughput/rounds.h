#pragma once
// Timing helpers shared by the throughput bench's servers.
#include "../common/ratios.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QList>

#include <functional>

inline double secondsOf(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e9;
}

// Times curl's side and ours once each, appending to their lists. Who goes
// first takes turns with the round: the second one meets the first one's
// written pages and the server's state after it.
inline void inTurn(int round, QList<double> &curlTimes, const std::function<void()> &curlSide,
                   QList<double> &ourTimes, const std::function<void()> &ourSide)
{
    if (round % 2 == 0) {
        curlTimes << secondsOf(curlSide);
        ourTimes << secondsOf(ourSide);
    } else {
        ourTimes << secondsOf(ourSide);
        curlTimes << secondsOf(curlSide);
    }
}

// The previous round's copies go before a timed upload: freeing 256 MB on
// the server's side is neither client's work, yet it landed in both times.
inline void removeAll(const QStringList &paths)
{
    for (const QString &p : paths)
        QFile::remove(p);
}
