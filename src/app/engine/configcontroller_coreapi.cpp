/*
 * Reads the core's API address, its secret and the mixed port from the selected configuration file
 * into ConfigController. readClashCoreApi opens the file and parses it with yaml-cpp. It then uses
 * readText and readPort, which return a default for an absent key and otherwise reject any value
 * of the wrong kind with an error naming the file path and the key. The address and the mixed port
 * emit their change signals only when they differ; the secret is stored without a signal.
 */
#include "app/engine/configcontroller.h"

// The run-time values read back from the core configuration file in use.

#include "app/engine/yamlscalar.h"
#include "app/base/logger.h"

#include <QFile>
#include <yaml-cpp/yaml.h>

namespace vorta {

namespace {

// Names the kind of a rejected value for error messages: maps and sequences by their shape,
// scalars by the kind yamlscalar resolves them to.
QString describe(const YAML::Node &node)
{
    if (node.IsMap())
        return QStringLiteral("a mapping");
    if (node.IsSequence())
        return QStringLiteral("a list");
    return QString::fromLatin1(yamlscalar::kindName(yamlscalar::resolve(node)));
}

Result<QString> readText(const YAML::Node &root, const char *key, const QString &fallback, const QString &path)
{
    const YAML::Node node = root[key];
    if (!node.IsDefined())
        return fallback;
    // A mapping, a list, or a scalar that resolves to any kind other than Text is refused rather
    // than being turned into text.
    if (!node.IsScalar() || yamlscalar::resolve(node) != yamlscalar::Kind::Text)
        return Error::general(QStringLiteral("%1: \"%2\" must be a text, not %3")
                                  .arg(path, QString::fromLatin1(key), describe(node)));
    return QString::fromStdString(node.Scalar());
}

Result<int> readPort(const YAML::Node &root, const char *key, int fallback, const QString &path)
{
    const YAML::Node node = root[key];
    if (!node.IsDefined())
        return fallback;
    if (!node.IsScalar() || yamlscalar::resolve(node) != yamlscalar::Kind::Int)
        return Error::general(QStringLiteral("%1: \"%2\" must be an integer, not %3")
                                  .arg(path, QString::fromLatin1(key), describe(node)));
    bool ok = false;
    // Underscores are dropped, and base 0 lets toLongLong read prefixed forms: "9_090" gives 9090,
    // and "0x2382" also gives 9090.
    const qlonglong value = QString::fromStdString(node.Scalar()).remove(QLatin1Char('_')).toLongLong(&ok, 0);
    // A value too large for qlonglong fails through ok; the range then admits 0 to 65535
    // inclusive.
    if (!ok || value < 0 || value > 65535)
        return Error::general(QStringLiteral("%1: \"%2\" is not a port: %3")
                                  .arg(path, QString::fromLatin1(key), QString::fromStdString(node.Scalar())));
    return int(value);
}

}  // namespace

Status ConfigController::readClashCoreApi()
{
    const QString path = selectedPath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error::general(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray text = file.readAll();

    YAML::Node root;
    try {
        // YAML::Load throws on malformed text, and the exception becomes an error prefixed with
        // the path.
        root = YAML::Load(text.toStdString());
    } catch (const YAML::Exception &error) {
        return Error::general(QStringLiteral("%1: %2").arg(path, QString::fromStdString(error.what())));
    }
    // An empty file loads as a null node, not a map, so it is refused here as well.
    if (!root.IsMap())
        return Error::general(QStringLiteral("%1: the document is not a mapping").arg(path));

    // Read all three before changing any, so a bad file leaves the old values in place.
    auto address = readText(root, "external-controller", QStringLiteral("127.0.0.1:9090"), path);
    if (!address)
        return address.error();
    auto secret = readText(root, "secret", QString(), path);
    if (!secret)
        return secret.error();
    auto mixedPort = readPort(root, "mixed-port", 9788, path);
    if (!mixedPort)
        return mixedPort.error();

    // The secret is stored without comparison or signal, and the mixed port goes through its
    // setter, which does its own comparison.
    if (m_apiAddress != *address) {
        m_apiAddress = *address;
        emit clashCoreApiAddressChanged();
    }
    // Logged on every successful read, whether the address changed or not.
    consoleLine(QStringLiteral("clash api address ") + m_apiAddress);
    m_apiSecret = *secret;
    setClashCoreMixedPort(*mixedPort);
    return Status{};
}

void ConfigController::setClashCoreMixedPort(int port)
{
    if (m_mixedPort == port)
        return;
    m_mixedPort = port;
    emit clashCoreMixedPortChanged();
}

void ConfigController::setClashCoreApiPort(int port)
{
    if (m_apiPort == port)
        return;
    m_apiPort = port;
    emit clashCoreApiPortChanged();
}

void ConfigController::setClashCoreDnsListen(const QString &listen)
{
    if (m_dnsListen == listen)
        return;
    m_dnsListen = listen;
    emit clashCoreDnsListenChanged();
}

}  // namespace vorta
