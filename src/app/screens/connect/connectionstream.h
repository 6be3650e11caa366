#pragma once
// The core's connection stream on a thread of its own. The core sends every open connection every
// second: with tens of thousands of them that is megabytes of JSON per message, and receiving,
// decoding and reading it on the UI thread stalls the screen's frames. Here the socket, the
// reading and the making of the list's rows happen on this object's thread; the UI thread only
// takes the finished rows.
//
// Messages are read in order. A message waiting while another is read is replaced by a newer one
// (a snapshot replaces all before it); one that is not text empties the list and drops the text
// still waiting. Results go to the receiver through `deliver`, called on the receiver's thread.

#include "app/base/result.h"
#include "app/engine/replies/connect.h"
#include "app/engine/replies/connectfastread.h"
#include "app/screens/connect/connectionlistmodel.h"

#include <QNetworkRequest>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace vorta {

class ConnectionStream : public QObject {
    Q_OBJECT
public:
    struct Reading {
        Result<std::optional<Connect>> snapshot;  // an error: the message could not be read
        QList<ConnectionListModel::Row> rows;
    };
    using Delivery = std::function<void(Reading)>;

    // `deliver` runs on `receiver`'s thread. The receiver ends this object's thread before it
    // goes itself, so it outlives everything this object posts to it.
    ConnectionStream(QObject *receiver, Delivery deliver);
    ~ConnectionStream() override;

    // On this object's thread (queued from elsewhere): opens the stream, or closes it.
    void open(const QNetworkRequest &request);
    void close();

private:
    void take(QString message);
    void readWaiting();
    // Hands a reading to the receiver's thread.
    void post(Reading reading);

    QObject *m_receiver;
    Delivery m_deliver;
    std::unique_ptr<QWebSocket> m_socket;
    ConnectFastReader m_reader;
    std::optional<QString> m_waiting;
    bool m_scheduled = false;
};

}  // namespace vorta
