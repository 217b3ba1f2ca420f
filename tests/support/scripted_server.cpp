/*
 * Accepts loopback connections, cuts whole requests out of the bytes each one sends and answers
 * them as the current handler says: at once, late, in pieces, cut short or not at all. Bytes
 * gather in one buffer per socket until a head and its full body are there; the request is then
 * logged in requests before the handler runs. Sockets and delays live on the event loop, so a test
 * must keep that loop running to get connections, answers or late pieces.
 */
#include "scripted_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace tavimo::test {

ScriptedServer::ScriptedServer(QObject* parent) : QObject(parent) {
    // Port 0 lets the system pick a free port, which port() and baseUrl() report from then on.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::onConnection);
    // Until setHandler() is called, requests get status 200 with the body {}.
    m_handler = [](const Request&) { return Response{}; };
}

ScriptedServer::~ScriptedServer() = default;

QString ScriptedServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port()); }

ScriptedServer::Response ScriptedServer::json(int status, const QByteArray& body) {
    Response r;
    r.status = status;
    r.body = body;
    return r;
}

void ScriptedServer::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // The buffer entry must go with its socket: the map is keyed by the pointer, and a later
        // socket could get the same address. deleteLater() because the socket is still emitting
        // this signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedServer::onReadable(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may bring part of a request or several at once, so parsing goes on until no
    // complete one is left.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        const qsizetype q = request.target.indexOf('?');
        request.path = q < 0 ? request.target : request.target.left(q);
        request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line that ends the head: a head of 100 bytes with Content-Length 20
        // needs 124 bytes. Nothing is removed before that, so the next read parses the head again
        // from the start.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        requests.append(request);

        const Response response = m_handler(request);
        if (response.neverAnswer)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
        if (!response.contentType.isEmpty())
            head += "Content-Type: " + response.contentType + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        if (response.noContentLength)
            head += "Connection: close\r\n\r\n";
        else
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
        if (response.pieces > 1 || response.noContentLength || response.cutAfterPieces >= 0) {
            // Piece i of the body leaves i × pieceDelayMs after the headers; the connection closes after the
            // last piece sent when the body has no length or is cut off.
            const int pieces = std::max(1, response.pieces);
            // With 4 pieces and a cut after 2, two are sent and the connection closes; a cut after
            // 9 is capped at 4 and cuts nothing.
            const int sent =
                response.cutAfterPieces >= 0 ? std::min(pieces, response.cutAfterPieces) : pieces;
            const bool close = response.noContentLength || sent < pieces;
            const qsizetype size = response.body.size();
            socket->write(head);
            for (int i = 0; i < sent; ++i) {
                // Cutting at size * i / pieces loses no byte to rounding: 10 bytes in 3 pieces are
                // cut at 0, 3, 6 and 10, giving 3, 3 and 4 bytes.
                const QByteArray piece =
                    response.body.mid(size * i / pieces, size * (i + 1) / pieces - size * i / pieces);
                const bool last = i == sent - 1;
                // The socket is the timer's context, so pieces still due are dropped once it is
                // deleted.
                QTimer::singleShot(response.pieceDelayMs * i, socket, [socket, piece, last, close] {
                    socket->write(piece);
                    if (last && close) {
                        socket->flush();
                        socket->disconnectFromHost();
                    }
                });
            }
            // A cut after 0 pieces starts no timer that could close the connection, so it closes
            // here after the headers alone.
            if (sent == 0) {
                socket->flush();
                socket->disconnectFromHost();
            }
            continue;
        }
        if (response.dropMidBody) {
            socket->write(head + response.body.left(response.body.size() / 2));
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        if (response.bodyDelayMs > 0) {
            socket->write(head);
            QTimer::singleShot(response.bodyDelayMs, socket, [socket, body = response.body] { socket->write(body); });
            continue;
        }
        socket->write(head + response.body);
    }
}

}  // namespace tavimo::test
