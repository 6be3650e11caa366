/*
 * Keeps one JournalEntry in memory and mirrors it to a JSON file: load replaces the entry from
 * disk, and each mutator changes it, then calls save to rewrite the whole file atomically with
 * owner-only permissions. Mutators that find nothing to change return success without writing.
 * Because the entry starts as defaults, a mutator called before load writes those defaults plus
 * its change over whatever the file held.
 */
#include "app/settings/networkjournal.h"

#include "app/base/loghelper.h"
#include "app/settings/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace vorta {

namespace {
constexpr int kFormat = 1;
constexpr qint64 kMaxSize = 64 * 1024;  // a journal is a few hundred bytes; anything larger is not ours
}  // namespace

QJsonObject JournalEntry::toJson() const
{
    // mode is written as stored, but fromJson turns any value other than "service" back into the
    // default "user".
    QJsonObject object{{QStringLiteral("format"), kFormat}, {QStringLiteral("mode"), mode}};
    if (core) {
        // The core object appears only when a core is recorded, so on reading its absence leaves
        // core empty.
        object[QStringLiteral("core")] = QJsonObject{
            {QStringLiteral("pid"), core->pid},
            {QStringLiteral("executable"), core->executable},
            {QStringLiteral("uid"), qint64(core->uid)},
            {QStringLiteral("startToken"), core->startToken},
            {QStringLiteral("mixedPort"), core->mixedPort},
            {QStringLiteral("apiPort"), core->apiPort},
            {QStringLiteral("verified"), core->verified},
        };
    }
    object[QStringLiteral("desktopProxy")] = QJsonObject{
        {QStringLiteral("on"), desktopProxyOn}, {QStringLiteral("host"), proxyHost}, {QStringLiteral("port"), proxyPort}};
    object[QStringLiteral("service")] = QJsonObject{{QStringLiteral("on"), serviceOn}, {QStringLiteral("dns"), serviceDns}};
    return object;
}

JournalEntry JournalEntry::fromJson(const QJsonObject &object)
{
    JournalEntry entry;
    if (object.value(QStringLiteral("mode")).toString() == QStringLiteral("service"))
        entry.mode = QStringLiteral("service");
    const QJsonObject core = object.value(QStringLiteral("core")).toObject();
    const qint64 pid = core.value(QStringLiteral("pid")).toInteger();
    const QString executable = core.value(QStringLiteral("executable")).toString();
    // A core is kept only with a positive pid and an absolute executable path; a pid of 0 or a
    // relative path such as "core-linux" drops the whole core block.
    if (pid > 0 && QDir::isAbsolutePath(executable)) {
        JournalCore read;
        read.pid = pid;
        read.executable = executable;
        // A missing uid reads as -1, which the uint cast turns into the largest uint value.
        read.uid = uint(core.value(QStringLiteral("uid")).toInteger(-1));
        read.startToken = core.value(QStringLiteral("startToken")).toString();
        read.mixedPort = core.value(QStringLiteral("mixedPort")).toInt();
        read.apiPort = core.value(QStringLiteral("apiPort")).toInt();
        read.verified = core.value(QStringLiteral("verified")).toBool();
        entry.core = read;
    }
    // Missing proxy or service objects read as empty objects, so their fields fall back to false,
    // an empty string and 0.
    const QJsonObject proxy = object.value(QStringLiteral("desktopProxy")).toObject();
    entry.desktopProxyOn = proxy.value(QStringLiteral("on")).toBool();
    entry.proxyHost = proxy.value(QStringLiteral("host")).toString();
    entry.proxyPort = proxy.value(QStringLiteral("port")).toInt();
    const QJsonObject service = object.value(QStringLiteral("service")).toObject();
    entry.serviceOn = service.value(QStringLiteral("on")).toBool();
    entry.serviceDns = service.value(QStringLiteral("dns")).toString();
    return entry;
}

NetworkJournal::NetworkJournal(QString path) : m_path(std::move(path)) {}

QString NetworkJournal::defaultPath()
{
    return Paths::state() + QStringLiteral("/network-journal.json");
}

const JournalEntry &NetworkJournal::load()
{
    // The entry is reset first, so every early return below yields an empty entry, not what was
    // remembered before.
    m_entry = JournalEntry{};
    QFile file(m_path);
    if (!file.exists())
        return m_entry;
    // Files over 64 KiB are never opened and are logged the same way as an unreadable file.
    if (file.size() > kMaxSize || !file.open(QIODevice::ReadOnly)) {
        LogHelper::instance().e(QStringLiteral("network journal unreadable, nothing remembered: ") + m_path);
        return m_entry;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        LogHelper::instance().e(QStringLiteral("network journal damaged, nothing remembered: ") + m_path);
        return m_entry;
    }
    m_entry = JournalEntry::fromJson(document.object());
    return m_entry;
}

Status NetworkJournal::save()
{
    const QFileInfo info(m_path);
    Status status;
    // mkpath also succeeds when the folder already exists, so only a failure to create it is an
    // error.
    if (!QDir().mkpath(info.absolutePath())) {
        status = Error::plain(QStringLiteral("cannot create %1").arg(info.absolutePath()));
    } else {
        // QSaveFile writes to a temporary file, and commit renames it over the journal, so an
        // interrupted write leaves the old file whole.
        QSaveFile file(m_path);
        const QByteArray bytes = QJsonDocument(m_entry.toJson()).toJson(QJsonDocument::Compact);
        // A short write counts as a failure, and permissions are narrowed to owner read and write
        // only after a successful commit.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            status = Error::plain(QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString()));
        else
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Every failure is logged here as well as returned, so a caller that ignores the Status still
    // leaves a log line.
    if (!status)
        LogHelper::instance().e(QStringLiteral("network journal: ") + status.error().text());
    return status;
}

Status NetworkJournal::setMode(const QString &mode)
{
    // An unchanged mode skips the write entirely.
    if (m_entry.mode == mode)
        return {};
    m_entry.mode = mode;
    return save();
}

Status NetworkJournal::recordCore(const JournalCore &core)
{
    m_entry.core = core;
    return save();
}

Status NetworkJournal::markCoreVerified(int mixedPort, int apiPort)
{
    // Without a recorded core there is nothing to verify, and nothing is written.
    if (!m_entry.core)
        return {};
    m_entry.core->verified = true;
    m_entry.core->mixedPort = mixedPort;
    m_entry.core->apiPort = apiPort;
    return save();
}

Status NetworkJournal::forgetCore()
{
    if (!m_entry.core)
        return {};
    m_entry.core.reset();
    return save();
}

Status NetworkJournal::recordDesktopProxy(bool on, const QString &host, int port)
{
    m_entry.desktopProxyOn = on;
    // Switching off also clears host and port, so an entry that is off never carries old proxy
    // values.
    m_entry.proxyHost = on ? host : QString();
    m_entry.proxyPort = on ? port : 0;
    return save();
}

Status NetworkJournal::recordService(bool on, const QString &dns)
{
    m_entry.serviceOn = on;
    m_entry.serviceDns = on ? dns : QString();
    return save();
}

Status NetworkJournal::clear()
{
    // The reset entry has mode "user" again, so clearing also drops a remembered service mode.
    m_entry = JournalEntry{};
    return save();
}

}  // namespace vorta
