#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

// Which update locations the program talks to. Only HTTPS, with the
// server's certificate checked; plain HTTP only to 127.0.0.1 and only when
// a test asks for it. A user name and password in the update link go only
// to an HTTPS server.
class UpdateLinkPolicy
{
public:
    // Plain HTTP to 127.0.0.1 (the local server of the tests).
    bool AllowLoopbackHttp = false;
    // Certificates trusted besides the system's (the local HTTPS server of
    // the tests); the server's certificate is checked against them all.
    QList<QSslCertificate> ExtraTrustedCertificates;
    // Every transfer ends: a server that stops sending for this long ends it.
    int TransferTimeoutMs = 30000;

    bool Allows(const QUrl &url) const;
    static bool MaySendCredentials(const QUrl &url);

    // The file's location under the link (a folder): the link's path with
    // the file name added, without the link's user, password, query and
    // fragment. Invalid when the link is no usable location.
    static QUrl FileUrl(const QString &link, const QString &fileName);
    // The user and password the link carries (for an HTTPS server only).
    static QString UserOf(const QString &link);
    static QString PasswordOf(const QString &link);
};
