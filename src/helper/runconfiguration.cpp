/*
 * Turns a user's configuration file into one the root core may run. readCallerConfiguration opens
 * the folder and then the file relative to it, refusing links, other owners, non-regular files and
 * oversized content. sanitizeConfiguration parses the YAML, strips the listed keys, forces the
 * controller onto loopback, closes CORS, caps the log level and writes it out again through
 * writeNode. RunFolder::prepare then writes that result and the geo data into the service's own
 * folder.
 */
#include "helper/runconfiguration.h"

#include "app/base/descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

namespace vorta::service {

namespace {

// Keys that name files or addresses the core would read, write or download, serve files from,
// or that change the machine beyond the proxy (the clock, the firewall).
const char *const kRemovedKeys[] = {
    "external-ui",        "external-ui-url",  "external-ui-name",         "external-controller-tls",
    "external-controller-unix", "external-controller-pipe", "external-doh-server", "geox-url",
    "geo-auto-update",    "geo-update-interval", "proxy-providers",     "rule-providers",
    "tls",                "listeners",        "ntp",                      "iptables",
};
// Keys of a proxy that name certificate files.
const char *const kRemovedProxyKeys[] = {"ca", "certificate", "private-key"};

Error refusal(const QString &what, const QString &path)
{
    return Error::general(QStringLiteral("%1: %2").arg(what, path));
}

bool isLoopbackHost(const std::string &host)
{
    // Exact matches only; a bracketed IPv6 loopback matches because loopbackController splits at
    // the last colon.
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// "host:port" with the host kept only when it is loopback.
std::string loopbackController(const std::string &address)
{
    const auto colon = address.rfind(':');
    const std::string port = colon == std::string::npos ? std::string() : address.substr(colon + 1);
    const std::string host = colon == std::string::npos ? address : address.substr(0, colon);
    if (isLoopbackHost(host))
        return address;
    return "127.0.0.1:" + port;
}

// Writes the tree back keeping each scalar's style where it matters: a value the file quoted
// ("0123", "true", "9788") stays a text and does not turn into a number or a boolean.
void writeNode(YAML::Emitter &out, const YAML::Node &node)
{
    switch (node.Type()) {
    case YAML::NodeType::Map:
        out << YAML::BeginMap;
        for (const auto &entry : node) {
            out << YAML::Key;
            writeNode(out, entry.first);
            out << YAML::Value;
            writeNode(out, entry.second);
        }
        out << YAML::EndMap;
        break;
    case YAML::NodeType::Sequence:
        out << YAML::BeginSeq;
        for (const auto &item : node)
            writeNode(out, item);
        out << YAML::EndSeq;
        break;
    case YAML::NodeType::Scalar:
        // A quoted scalar carries the non-specific tag "!", so it is written double-quoted; plain
        // scalars are left to the emitter.
        if (node.Tag() == "!")
            out << YAML::DoubleQuoted;
        out << node.Scalar();
        break;
    default:
        out << YAML::Null;
        break;
    }
}

}  // namespace

Result<QByteArray> readCallerConfiguration(const QString &directory, const QString &fileName, uint callerUid)
{
    // A directory that cleans to "/", such as "/" or "/../", is refused before anything is opened.
    if (QDir::cleanPath(directory) == QLatin1String("/"))
        return Error::general(QStringLiteral("the configuration directory cannot be the root directory"));
    // O_NOFOLLOW refuses a link as the last component. The file is then opened relative to this
    // descriptor, so the folder whose owner was checked is the one the file is read from.
    const Descriptor folder(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};
    if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0)
        return refusal(QStringLiteral("the configuration directory cannot be opened (a link is not followed)"), directory);
    if (info.st_uid != callerUid)
        return refusal(QStringLiteral("the configuration directory belongs to another user"), directory);

    // O_NONBLOCK keeps opening a FIFO from hanging; such entries are then refused by the
    // regular-file test.
    const Descriptor file(::openat(folder.get(), QFile::encodeName(fileName).constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0)
        return refusal(QStringLiteral("the configuration file cannot be opened (a link is not followed)"), fileName);
    if (!S_ISREG(info.st_mode))
        return refusal(QStringLiteral("the configuration file is not a regular file"), fileName);
    if (info.st_uid != callerUid)
        return refusal(QStringLiteral("the configuration file belongs to another user"), fileName);
    // The fstat size is checked first and again while reading, since the file may grow after
    // fstat; the shift by 20 turns 16 MiB into the 16 in the message.
    if (info.st_size > kMaxConfigurationBytes)
        return refusal(QStringLiteral("the configuration file is larger than %1 MiB").arg(kMaxConfigurationBytes >> 20), fileName);

    QByteArray content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried; any other error refuses the file, and zero
        // bytes marks the end.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refusal(QStringLiteral("the configuration file cannot be read"), fileName);
        if (n == 0)
            break;
        content.append(buffer, n);
        if (content.size() > kMaxConfigurationBytes)
            return refusal(QStringLiteral("the configuration file is larger than %1 MiB").arg(kMaxConfigurationBytes >> 20), fileName);
    }
    return content;
}

Result<QByteArray> sanitizeConfiguration(const QByteArray &yaml)
{
    YAML::Node root;
    try {
        root = YAML::Load(yaml.toStdString());
    } catch (const YAML::Exception &error) {
        return Error::general(QStringLiteral("the configuration is not valid YAML: ") + QString::fromStdString(error.msg));
    }
    // An empty document or a top-level scalar or list is refused, since each later step indexes
    // the top-level map.
    if (!root.IsMap())
        return Error::general(QStringLiteral("the configuration is not a YAML mapping"));
    try {
        for (const char *key : kRemovedKeys)
            root.remove(key);
        if (const YAML::Node proxies = root["proxies"]; proxies && proxies.IsSequence()) {
            // Nodes are handles into the same tree, so removing keys from each proxy changes root
            // itself; entries that are not maps are left alone.
            for (YAML::Node proxy : proxies) {
                if (!proxy.IsMap())
                    continue;
                for (const char *key : kRemovedProxyKeys)
                    proxy.remove(key);
            }
        }
        // A controller given as a map or list is refused rather than dropped; a scalar is moved
        // onto loopback with its port kept.
        if (const YAML::Node controller = root["external-controller"]; controller) {
            if (!controller.IsScalar())
                return Error::general(QStringLiteral("\"external-controller\" must be an address"));
            root["external-controller"] = loopbackController(controller.as<std::string>());
        }
        // The CORS block is replaced whatever the file held: no allowed origins and no
        // private-network access.
        YAML::Node cors(YAML::NodeType::Map);
        cors["allow-origins"] = YAML::Node(YAML::NodeType::Sequence);
        cors["allow-private-network"] = false;
        root["external-controller-cors"] = cors;
        // At "debug" the core serves its profiler to anyone who can reach the controller.
        if (const YAML::Node level = root["log-level"]; level && level.IsScalar() && level.as<std::string>() == "debug")
            root["log-level"] = "info";
    } catch (const YAML::Exception &error) {
        return Error::general(QStringLiteral("the configuration cannot be used: ") + QString::fromStdString(error.msg));
    }
    YAML::Emitter out;
    writeNode(out, root);
    // The emitter reports errors through its state rather than exceptions; the output gets a
    // trailing newline.
    if (!out.good())
        return Error::general(QStringLiteral("the configuration cannot be written: ") + QString::fromStdString(out.GetLastError()));
    return QByteArray(out.c_str(), static_cast<qsizetype>(out.size())) + '\n';
}

QString RunFolder::configurationFile() const
{
    return QDir(m_path).filePath(QStringLiteral("config.yaml"));
}

Status RunFolder::prepare(const QByteArray &configuration, const QString &geoDataFolder) const
{
    const QByteArray path = QFile::encodeName(m_path);
    // An existing folder is accepted here and vetted next with lstat, so a link or a folder owned
    // by another user in its place is refused.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return Error::general(QStringLiteral("cannot create %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return Error::general(QStringLiteral("%1 is not the service's own folder").arg(m_path));
    ::chmod(path.constData(), 0700);

    // QSaveFile replaces config.yaml only on commit, so a failed write leaves the previous file;
    // the mode is owner read and write.
    QSaveFile file(configurationFile());
    if (!file.open(QIODevice::WriteOnly))
        return Error::general(QStringLiteral("cannot write %1: %2").arg(configurationFile(), file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(configuration);
    if (!file.commit())
        return Error::general(QStringLiteral("cannot write %1: %2").arg(configurationFile(), file.errorString()));

    const QDir geo(geoDataFolder);
    // A missing geo folder means no files, not an error.
    const QFileInfoList files = geo.exists() ? geo.entryInfoList(QDir::Files) : QFileInfoList();
    for (const QFileInfo &source : files) {
        const QString target = QDir(m_path).filePath(source.fileName());
        const QFileInfo existing(target);
        // A copy is skipped when the target has the same size and is not older than the source.
        // Any other difference removes the target first, since QFile::copy will not overwrite.
        if (existing.exists() && existing.size() == source.size() && existing.lastModified() >= source.lastModified())
            continue;
        QFile::remove(target);
        if (!QFile::copy(source.absoluteFilePath(), target))
            return Error::general(QStringLiteral("cannot copy %1 into %2").arg(source.fileName(), m_path));
    }
    return {};
}

}  // namespace vorta::service
