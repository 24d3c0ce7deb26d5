#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <vector>

class QWidget;

// Measures how long the window takes to answer input: a key event is due every 10 ms (one at a time, 10 ms
// after the last was answered), is posted as soon as the event loop lets the probe run, and is timed from when
// it was due until the window handles it, so a window that does not return to its event loop shows the whole
// wait. The figures are the waits in milliseconds, that of a probe still unanswered included.
class InputProbe : public QObject {
public:
    explicit InputProbe(QWidget *window);

    struct Figures {
        size_t probes = 0;
        double median = 0;
        double p99 = 0;
        double worst = 0;
    };
    Figures figures() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_window;
    QElapsedTimer _clock;
    qint64 _dueAt = 0; // nanoseconds on _clock
    bool _pending = false;
    std::vector<double> _latencies;
};
