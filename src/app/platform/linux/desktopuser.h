#pragma once
// Whose desktop settings a tool changes. The privileged service runs as root but switches the
// proxy of the user who installed it, so its tools run inside that user's session.

#include <QString>
#include <QStringList>

namespace vorta::linuxdesktop {

struct ToolCommand {
    QString program;
    QStringList arguments;
};

class DesktopUser {
public:
    // The user this process runs as: tools run unchanged.
    static DesktopUser current();
    static DesktopUser forUid(uint uid);

    uint uid() const { return m_uid; }
    // The command that runs `program` with `arguments` as this user, with the user's home and
    // session bus (through "runuser" when that is another user than ours).
    ToolCommand command(const QString &program, const QStringList &arguments) const;

private:
    explicit DesktopUser(uint uid) : m_uid(uid) {}
    uint m_uid;
};

}  // namespace vorta::linuxdesktop
