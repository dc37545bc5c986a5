// Counts the ticks of a short timer on the GUI thread and keeps the longest
// gap between two of them: while the event loop runs, ticks come every few
// milliseconds; a call that blocks the thread shows as one long gap.
#pragma once

#include <algorithm>
#include <chrono>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace lumen::test {

class TickRecorder : public QObject {
public:
    explicit TickRecorder(int interval_ms = 10) {
        timer_.setInterval(interval_ms);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.elapsed();
            longest_gap_ms_ = std::max(longest_gap_ms_, now - last_ms_);
            last_ms_ = now;
            ++ticks_;
        });
        clock_.start();
        timer_.start();
    }
    int ticks() const { return ticks_; }
    // The longest time between two ticks, or since the start for the first.
    qint64 longest_gap_ms() const { return std::max(longest_gap_ms_, clock_.elapsed() - last_ms_); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ms_ = 0;
    qint64 longest_gap_ms_ = 0;
    int ticks_ = 0;
};

}  // namespace lumen::test
