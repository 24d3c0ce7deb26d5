#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <vector>

class QWidget;

// Measures how long the window takes to answer input: a key event is posted to the window every 10 ms (one
// at a time) and timed until the window handles it. The figures are the waits in milliseconds, the wait of a
// probe still unanswered included.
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
    // Starts counting again from now.
    void restart() { _latencies.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_window;
    QElapsedTimer _sentAt;
    bool _pending = false;
    std::vector<double> _latencies;
};
