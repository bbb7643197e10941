/*
 * Listens on a free loopback port and serves whatever answers the test has set. Each connection
 * collects bytes until the blank line that ends the headers; the request is then recorded, its
 * path looked up, and the answer written before the socket closes. Everything runs on signals, so
 * the thread that owns the server must run an event loop while a client waits.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the update tests: fixed answers
// by path, every request recorded. Each answer closes its connection. Given
// a TLS configuration (certificate and key) it speaks HTTPS.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

class LocalUpdateServer : public QObject
{
public:
    struct Response
    {
        int Status = 200;
        QByteArray Reason = "OK";
        QByteArray Body;
        // Announce the whole length but send only half of the body.
        bool CutShort = false;
        QByteArray ExtraHeaders;  // "Name: value\r\n" lines
        // Take the request and never answer (a transfer that stays open).
        bool Hold = false;
        // Answer 401 to a request without this Authorization value.
        QByteArray RequiredAuthorization;
    };

    struct Request
    {
        QByteArray Path;
        QHash<QByteArray, QByteArray> Headers;  // names in lower case
    };

    explicit LocalUpdateServer(const QSslConfiguration *tls = nullptr)
    {
        if (tls != nullptr) {
            auto *secure = new QSslServer(this);
            secure->setSslConfiguration(*tls);
            // With TLS, newConnection can arrive before the handshake is done, when no socket is
            // queued yet. This signal tells when one is ready.
            connect(secure, &QTcpServer::pendingConnectionAvailable, this, [this] { Accept(); });
            m_server = secure;
        } else {
            m_server = new QTcpServer(this);
        }
        m_secure = tls != nullptr;
        connect(m_server, &QTcpServer::newConnection, this, [this] { Accept(); });
        // Port 0 lets the system choose, so tests can run side by side. A failure shows only in
        // Listening().
        m_server->listen(QHostAddress::LocalHost, 0);
    }

    bool Listening() const { return m_server->isListening(); }
    quint16 Port() const { return m_server->serverPort(); }
    // The update link of this server: a folder that holds the files.
    QString Link(const QString &userInfo = QString()) const
    {
        // The user info goes in as given, so special characters must already be percent-encoded.
        const QString user = userInfo.isEmpty() ? QString() : userInfo + QLatin1Char('@');
        return (m_secure ? QStringLiteral("https://") : QStringLiteral("http://")) + user
               + QStringLiteral("127.0.0.1:%1/updates/").arg(Port());
    }

    // Replaces any earlier answer for the file. The prefix must match the folder in Link().
    void Set(const QByteArray &file, const Response &response) { m_routes.insert("/updates/" + file, response); }
    void SetBody(const QByteArray &file, const QByteArray &body)
    {
        Response response;
        response.Body = body;
        Set(file, response);
    }

    // In order of arrival, including those answered 401 or 404 and those held.
    QList<Request> Requests;

private:
    void Accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            // Headers may arrive in several reads, so the handler's copies share one buffer per
            // connection.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end >= 0) {
                    Answer(socket, buffer->left(end));
                    buffer->clear();
                }
            });
            // Deletion waits for the event loop, as the signal comes from the socket itself.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void Answer(QTcpSocket *socket, const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        Request request;
        // "GET /updates/a HTTP/1.1" gives the path as the second word; value() yields an empty
        // path for a malformed line.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.Path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        Requests << request;
        Response response;
        response.Status = 404;
        response.Reason = "Not Found";
        response.Body = "<html><body>Not Found</body></html>";
        // The 404 answer is the fallback for paths without a route.
        response = m_routes.value(request.Path, response);
        // Compares the whole header value exactly. This precedes the hold check, so a held route
        // stays silent even for wrong credentials.
        if (!response.RequiredAuthorization.isEmpty()
            && request.Headers.value("authorization") != response.RequiredAuthorization) {
            response.Status = 401;
            response.Reason = "Unauthorized";
            response.Body.clear();
            response.ExtraHeaders = "WWW-Authenticate: Basic realm=\"updates\"\r\n";
        }
        if (response.Hold)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.Status) + ' ' + response.Reason + "\r\n";
        // The full length is announced even when cut short: a body of 10 bytes then sends 5, and
        // the client sees the connection end early.
        out += "Content-Length: " + QByteArray::number(response.Body.size()) + "\r\n";
        out += "Connection: close\r\n" + response.ExtraHeaders + "\r\n";
        out += response.CutShort ? response.Body.left(response.Body.size() / 2) : response.Body;
        socket->write(out);
        // Closes only after the pending bytes are written.
        socket->disconnectFromHost();
    }

    QTcpServer *m_server = nullptr;
    bool m_secure = false;
    QHash<QByteArray, Response> m_routes;
};
