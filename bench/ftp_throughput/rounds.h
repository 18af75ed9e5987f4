#pragma once
// Timing helpers shared by the throughput bench's servers.
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <functional>

inline double secondsOf(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e9;
}

inline double middle(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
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
