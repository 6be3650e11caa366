#pragma once
// Starts TCP probes in the order they arrive, spread over event-loop turns.
//
// Thousands of connects issued in one go would keep the loop busy long enough that the first
// connections stand well before anyone looks at them, so their stopwatches would run on and the
// screen would freeze meanwhile. The queue therefore starts probes for a short slice of time per
// turn and then lets the loop take in what has completed. It also keeps the number of attempts in
// flight below what the process may open, so a long list cannot make later nodes fail for lack of
// file descriptors.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <deque>

namespace vorta {

class TcpProbe;

class TcpProbeQueue : public QObject {
    Q_OBJECT
public:
    explicit TcpProbeQueue(QObject *parent = nullptr);
    ~TcpProbeQueue() override;

    // Takes the probe in; it is started on a later turn of the event loop, never inside this call,
    // so the caller can begin waiting for it first.
    void enqueue(TcpProbe *probe);

    // Attempts allowed in flight at once; by default half the process's descriptor limit.
    void setMaxInFlight(int count) { m_maxInFlight = count; }
    int maxInFlight() const { return m_maxInFlight; }
    void setSlice(std::chrono::microseconds slice) { m_slice = slice; }

    int waiting() const { return int(m_waiting.size()); }
    int inFlight() const { return m_inFlight; }

    static int defaultMaxInFlight();

private:
    void pump();
    void schedulePump();

    std::deque<QPointer<TcpProbe>> m_waiting;
    QHash<TcpProbe *, QPointer<TcpProbe>> m_running;
    int m_inFlight = 0;
    int m_maxInFlight;
    // Short: a connect that stands at once is noticed only after the slice it was started in.
    std::chrono::microseconds m_slice{250};
    QTimer m_pumpTimer;
};

}  // namespace vorta
