#include "app/screens/node/tcpprobequeue.h"

#include "app/screens/node/tcpprobe.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <sys/resource.h>

namespace vorta {

TcpProbeQueue::TcpProbeQueue(QObject *parent) : QObject(parent), m_maxInFlight(defaultMaxInFlight())
{
    // A zero timer, not a posted call: the event loop takes in the sockets that have connected
    // (and so reads their stopwatches) before it starts the next slice.
    m_pumpTimer.setSingleShot(true);
    m_pumpTimer.setInterval(0);
    connect(&m_pumpTimer, &QTimer::timeout, this, &TcpProbeQueue::pump);
}

TcpProbeQueue::~TcpProbeQueue()
{
    // Whoever waits on a probe still hears from it: a cancelled probe reports a failure.
    for (const auto &probe : m_running) {
        if (probe)
            probe->cancel();
    }
    for (const auto &probe : m_waiting) {
        if (probe)
            probe->cancel();
    }
}

int TcpProbeQueue::defaultMaxInFlight()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 4096;
    return std::max(32, int(std::min<rlim_t>(limit.rlim_cur, 1 << 20) / 2));
}

void TcpProbeQueue::enqueue(TcpProbe *probe)
{
    m_waiting.emplace_back(probe);
    schedulePump();
}

void TcpProbeQueue::schedulePump()
{
    if (!m_pumpTimer.isActive())
        m_pumpTimer.start();
}

void TcpProbeQueue::pump()
{
    QElapsedTimer slice;
    slice.start();
    while (!m_waiting.empty() && m_inFlight < m_maxInFlight) {
        QPointer<TcpProbe> probe = m_waiting.front();
        m_waiting.pop_front();
        if (!probe || probe->isDone())
            continue;
        ++m_inFlight;
        m_running.insert(probe.data(), probe);
        connect(probe, &TcpProbe::finished, this, [this, raw = probe.data()] {
            --m_inFlight;
            m_running.remove(raw);
            if (!m_waiting.empty())
                schedulePump();
        });
        probe->start();
        if (slice.nsecsElapsed() >= std::chrono::nanoseconds(m_slice).count())
            break;
    }
    if (!m_waiting.empty() && m_inFlight < m_maxInFlight)
        schedulePump();
}

}  // namespace vorta
