#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for client tests that need answers the real service never gives:
// odd statuses, bodies that are not JSON objects, headers that never come, connections dropped mid-body, a
// body in many pieces over time.
// It runs on the test's own event loop.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>

namespace tavimo::test {

class ScriptedServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;  // path and query as sent, e.g. /api/v1/x?a=1
        QByteArray path;    // without the query
        QByteArray query;   // without the "?"
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray body = "{}";
        QByteArray contentType = "application/json";
        bool neverAnswer = false;  // keep the connection open and send nothing
        bool dropMidBody = false;  // send the headers and half the body, then close
        int bodyDelayMs = 0;       // send the headers at once and the body this much later
        QList<std::pair<QByteArray, QByteArray>> headers;
        // The body in this many writes, the headers with the first, each `pieceDelayMs` after the one before.
        int pieces = 1;
        int pieceDelayMs = 0;
        bool noContentLength = false;  // no Content-Length: the connection closes after the body
        int cutAfterPieces = -1;       // the connection closes after this many pieces (-1: never)
    };
    using Handler = std::function<Response(const Request&)>;

    explicit ScriptedServer(QObject* parent = nullptr);
    ~ScriptedServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>/api/v1"
    QString baseUrl() const;

    QList<Request> requests;

    // Convenience: a JSON reply.
    static Response json(int status, const QByteArray& body);

private:
    void onConnection();
    void onReadable(class QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
    QHash<class QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace tavimo::test
