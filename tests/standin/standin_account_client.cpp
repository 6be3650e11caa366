#include "standin_account_client.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <csignal>

// Header names are matched case-insensitively and the first match wins. A missing header returns
// an empty array, which looks the same as a header whose value is empty.
QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

nlohmann::json HttpReply::json() const
{
    // With a null callback and exceptions turned off, text that is not JSON gives a discarded
    // value rather than a throw.
    return nlohmann::json::parse(body.toStdString(), nullptr, false);
}

QByteArray bearer(const QString &token)
{
    // For example, "abc" becomes "Bearer abc", and an empty token becomes "Bearer " with a
    // trailing space.
    return "Bearer " + token.toUtf8();
}

StandinAccountProcess::StandinAccountProcess(QStringList arguments, bool quiet)
    : m_process(std::make_unique<QProcess>())
{
    if (quiet)
        arguments << QStringLiteral("--quiet");
    // The child's stderr goes straight to the test output, so stdout carries nothing but the URL
    // line read below.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral(STANDIN_ACCOUNT_BIN), arguments);
    if (!m_process->waitForStarted(5000))
        return;
    QElapsedTimer clock;
    clock.start();
    // Waits up to 10 s, in 100 ms slices, for one complete line. The loop ends early if the child
    // exits, so a child that rejects its options leaves m_url empty without waiting out the full
    // time.
    while (!m_process->canReadLine() && clock.elapsed() < 10000
           && m_process->state() == QProcess::Running)
        m_process->waitForReadyRead(100);
    if (m_process->canReadLine())
        m_url = QString::fromUtf8(m_process->readLine()).trimmed();
}

StandinAccountProcess::~StandinAccountProcess()
{
    // kill() also ends a child that has hung. Waiting afterwards lets the exit be collected before
    // the QProcess is destroyed.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

quint16 StandinAccountProcess::port() const
{
    return static_cast<quint16>(QUrl(m_url).port());
}

int StandinAccountProcess::stop(int sig)
{
    if (m_process->state() == QProcess::NotRunning)
        return -1;
    ::kill(static_cast<pid_t>(m_process->processId()), sig);
    if (!m_process->waitForFinished(10000))
        return -1;
    // A crash, or a death by an unhandled signal, gives -1, so 0 means the child exited on its own
    // with code 0.
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

HttpReply StandinAccountProcess::request(const QByteArray &method, const QString &path,
                                         const QByteArray &body, const HeaderList &headers,
                                         int timeoutMs) const
{
    // One manager per request keeps tests independent of pooled connections.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_url + path));
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    // sendCustomRequest accepts any verb, and it sends the body even with GET.
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // A reply that has already finished will not emit finished() again, so entering the loop would
    // wait until the timeout.
    if (!reply->isFinished())
        loop.exec();

    HttpReply out;
    out.timedOut = timedOut;
    if (!timedOut) {
        // The status stays 0 when no HTTP status came back.
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        for (const auto &pair : reply->rawHeaderPairs())
            out.headers.append(pair);
    } else {
        reply->abort();
    }
    delete reply;
    return out;
}

HttpReply StandinAccountProcess::get(const QString &path,
                                     const std::optional<QByteArray> &authorization) const
{
    HeaderList headers;
    if (authorization)
        headers.append({"Authorization", *authorization});
    return request("GET", path, {}, headers);
}

HttpReply StandinAccountProcess::postJson(const QString &path, const QByteArray &body) const
{
    return request("POST", path, body, {{"Content-Type", "application/json; charset=utf-8"}});
}

QByteArray StandinAccountProcess::rawExchange(const QByteArray &bytes, int waitMs) const
{
    QTcpSocket socket;
    // Goes around Qt's HTTP stack so that malformed bytes reach the server exactly as written.
    socket.connectToHost(QHostAddress::LocalHost, port());
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(bytes);
    socket.flush();
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(50))
            received += socket.readAll();
    }
    // Picks up bytes that arrived together with the close.
    received += socket.readAll();
    return received;
}
