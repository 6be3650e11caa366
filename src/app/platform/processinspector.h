#pragma once
// Who a process is: its executable, its owner and a token for when it started. A pid alone is
// no identity (the system hands it out again); with the executable, the owner and the start
// token we can tell a core of ours left by a crash from a program that got its pid since.

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace vorta {

struct ProcessIdentity {
    qint64 pid = 0;
    QString executable;  // absolute, links resolved
    uint uid = 0;
    QString startToken;  // opaque; equal only for the same process

    bool sameProcess(const ProcessIdentity &other) const
    {
        return pid == other.pid && executable == other.executable && uid == other.uid &&
               !startToken.isEmpty() && startToken == other.startToken;
    }
};

class ProcessInspector {
public:
    virtual ~ProcessInspector() = default;
    // None when no such process runs (or it cannot be read).
    virtual QCoro::Task<std::optional<ProcessIdentity>> identify(qint64 pid) = 0;

    static std::unique_ptr<ProcessInspector> create();
};

}  // namespace vorta
