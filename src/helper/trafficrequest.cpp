/*
 * Checks the bodies of on and off. Fields reads each typed value and keeps the first problem. The
 * values are then matched against strict forms for IPv4, IPv6, networks and host names. Any
 * failure yields one error message and no partial result.
 */
#include "helper/trafficrequest.h"

#include <QHostAddress>
#include <QJsonValue>
#include <QRegularExpression>

namespace vorta::service {

namespace {

// Reading typed fields; the first problem found is the error.
class Fields {
public:
    explicit Fields(const QJsonObject &object) : m_object(object) {}

    QString text(const char *name, qsizetype maxLength)
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        // A missing key is not a string, so every text field is required; the value is still
        // returned, empty when it was not a string.
        if (!value.isString())
            problem(name, "a text");
        else if (value.toString().size() > maxLength)
            problem(name, "shorter");
        return value.toString();
    }
    int port(const char *name)
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        const double number = value.toDouble(-1);
        // A missing port reads as -1 and fails; 8080.0 passes while 8080.5 and 0 fail, so a parsed
        // request always carries three ports from 1 to 65535.
        if (!value.isDouble() || number < 1 || number > 65535 || number != static_cast<int>(number)) {
            problem(name, "a port number from 1 to 65535");
            return 0;
        }
        return static_cast<int>(number);
    }
    const QString &error() const { return m_error; }

private:
    void problem(const char *name, const char *expected)
    {
        // Later problems are ignored, so the message names the first field that failed.
        if (m_error.isEmpty())
            m_error = QStringLiteral("\"%1\" must be %2").arg(QLatin1String(name), QLatin1String(expected));
    }

    QJsonObject m_object;
    QString m_error;
};

// Dotted-quad IPv4 only: Qt's parser also takes short forms such as "127.1".
bool isIpv4(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\z"));
    return pattern.match(text).hasMatch();
}

bool isIpv6(const QString &text)
{
    static const QRegularExpression characters(QStringLiteral("^[0-9A-Fa-f:.]+\\z"));
    // Only hex digits, colons and dots may appear before Qt parses the text, so forms such as a
    // scope suffix after "%" are refused.
    return text.contains(QLatin1Char(':')) && characters.match(text).hasMatch() &&
           QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol;
}

bool isLoopbackAddress(const QString &text)
{
    if (text == QLatin1String("localhost"))
        return true;
    return isIpLiteral(text) && QHostAddress(text).isLoopback();
}

bool isNetwork(const QString &text)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    const QString address = text.left(slash);
    const QString prefix = text.mid(slash + 1);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}\\z"));
    if (!digits.match(prefix).hasMatch())
        return false;
    const int length = prefix.toInt();
    return (isIpv4(address) && length <= 32) || (isIpv6(address) && length <= 128);
}

// A host name, optionally with a leading "*." wildcard; labels never start or end with "-", so
// no entry can pass for a command-line option.
bool isHostPattern(const QString &text)
{
    // Each label is 1 to 63 letters, digits, "_" or "-": "*.example.com" passes, while "-rf" and
    // "a..b" do not.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\*\\.)?[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)*\\z"));
    return pattern.match(text).hasMatch();
}

}  // namespace

bool isIpLiteral(const QString &text)
{
    return isIpv4(text) || isIpv6(text);
}

bool isBypassEntry(const QString &text)
{
    return text.size() <= kMaxBypassEntryLength && (isIpLiteral(text) || isNetwork(text) || isHostPattern(text));
}

Result<ProxyRequest> parseOnRequest(const QJsonObject &body)
{
    Fields fields(body);
    ProxyRequest request;
    request.httpPort = fields.port("http_port");
    request.httpsPort = fields.port("https_port");
    request.socksPort = fields.port("socks_port");
    // Room for 64 entries of 253 characters, each with a comma and a space: 16320 characters.
    const QString bypass = fields.text("bypass", kMaxBypassEntries * (kMaxBypassEntryLength + 2));
    request.dnsIp = fields.text("dns_ip", 64);
    // dns_type is only checked for being text of at most 32 characters; its value is not used.
    fields.text("dns_type", 32);
    request.address = fields.text("address", 64);
    if (!fields.error().isEmpty())
        return Error::general(fields.error());
    if (request.address.isEmpty())
        request.address = QStringLiteral("127.0.0.1");
    if (!isLoopbackAddress(request.address))
        return Error::general(QStringLiteral("\"address\" must be a loopback address such as 127.0.0.1"));
    if (!request.dnsIp.isEmpty() && !isIpLiteral(request.dnsIp))
        return Error::general(QStringLiteral("\"dns_ip\" must be an IP address"));
    const QStringList entries = bypass.split(QLatin1Char(','));
    for (const QString &entry : entries) {
        const QString host = entry.trimmed();
        if (host.isEmpty())
            continue;
        if (!isBypassEntry(host))
            return Error::general(QStringLiteral("\"bypass\" holds an entry that is not a host name, address or network"));
        request.bypass << host;
    }
    // The count is taken after empty entries are dropped, so at most 64 non-empty entries pass.
    if (request.bypass.size() > kMaxBypassEntries)
        return Error::general(QStringLiteral("\"bypass\" holds more than %1 entries").arg(kMaxBypassEntries));
    return request;
}

Result<QString> parseOffRequest(const QJsonObject &body)
{
    Fields fields(body);
    // bypass is checked as in on, but its value is dropped.
    fields.text("bypass", kMaxBypassEntries * (kMaxBypassEntryLength + 2));
    const QString dnsIp = fields.text("dns_ip", 64);
    if (!fields.error().isEmpty())
        return Error::general(fields.error());
    if (!dnsIp.isEmpty() && !isIpLiteral(dnsIp))
        return Error::general(QStringLiteral("\"dns_ip\" must be an IP address"));
    return dnsIp;
}

}  // namespace vorta::service
