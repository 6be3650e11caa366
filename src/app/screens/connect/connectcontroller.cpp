#include "app/screens/connect/connectcontroller.h"

#include "app/connection/controllers.h"
#include "app/engine/corecontroller.h"
#include "app/base/logger.h"

#include <QWebSocket>

namespace vorta {

ConnectController::ConnectController(QObject *parent)
    : ControllerBase(parent), m_core(controllers().core()), m_connections(this)
{
    m_reader.setMaxThreadCount(1);
}

ConnectController::~ConnectController()
{
    if (m_channel)
        m_channel->disconnect(this);
    // A result posted to this object after it is gone is dropped with it; none may be posted
    // while it goes.
    m_reader.clear();
    m_reader.waitForDone();
}

void ConnectController::onInit()
{
    ControllerBase::onInit();
    connectWebSocket();
}

void ConnectController::onClose()
{
    if (m_channel) {
        m_channel->disconnect(this);
        m_channel->close();
    }
    ControllerBase::onClose();
}

void ConnectController::connectWebSocket()
{
    m_channel = m_core.fetchConnectionsWs();
    if (!m_channel)
        return;
    connect(m_channel.get(), &QWebSocket::textMessageReceived, this,
            [this](const QString &message) { handleMessage(message); });
    connect(m_channel.get(), &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &) {
        consoleLine(QStringLiteral("解析WebSocket消息时出错: ") +
                    QStringLiteral("Exception: the message is not text"));
        // It comes after any text still waiting or being read: those no longer count.
        m_waiting.reset();
        ++m_generation;
        setConnectInfo(std::nullopt);
    });
}

void ConnectController::handleMessage(QString text)
{
    if (m_reading) {
        m_waiting = std::move(text);
        return;
    }
    readNext(std::move(text));
}

void ConnectController::readNext(QString text)
{
    m_reading = true;
    const quint64 generation = m_generation;
    m_reader.start([this, generation, text = std::move(text)]() mutable {
        // On the worker: reads the message and makes the rows, nothing else.
        const QByteArray utf8 = std::exchange(text, QString()).toUtf8();
        Result<std::optional<Connect>> snapshot = Connect::fromMessage(utf8);
        QList<ConnectionListModel::Row> rows;
        if (snapshot)
            rows = ConnectionListModel::rowsOf(*snapshot);
        QMetaObject::invokeMethod(
            this,
            [this, generation, snapshot, rows]() mutable {
                m_reading = false;
                if (generation != m_generation) {
                    disposeLater(snapshot ? std::move(snapshot.value()) : std::optional<Connect>(), std::move(rows));
                } else if (!snapshot) {
                    consoleLine(QStringLiteral("解析WebSocket消息时出错: ") + snapshot.error().text());
                    setConnectInfo(std::nullopt);
                } else {
                    setConnectInfo(std::move(snapshot.value()), std::move(rows));
                }
                if (m_waiting) {
                    QString next = std::move(*m_waiting);
                    m_waiting.reset();
                    readNext(std::move(next));
                }
            },
            Qt::QueuedConnection);
    });
}

void ConnectController::setConnectInfo(std::optional<Connect> snapshot, QList<ConnectionListModel::Row> rows)
{
    std::optional<Connect> previous = std::exchange(m_connectInfo, std::move(snapshot));
    QList<ConnectionListModel::Row> replaced = m_connections.show(std::move(rows));
    emit connectInfoChanged();
    disposeLater(std::move(previous), std::move(replaced));
}

void ConnectController::disposeLater(std::optional<Connect> snapshot, QList<ConnectionListModel::Row> rows)
{
    if ((!snapshot || snapshot->connections.isEmpty()) && rows.isEmpty())
        return;
    // The pool's task, and with it what it holds, ends on the worker.
    m_reader.start([snapshot = std::move(snapshot), rows = std::move(rows)] {});
}

}  // namespace vorta
