#pragma once

#include "update/UpdateLinkPolicy.h"
#include "update/UpdateResult.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// One GET from the update server, into memory or into an open file, with a
// cap on the size. Certificates are checked, redirects are followed only to
// locations the policy allows, and the link's user and password are given
// only to the link's own host over HTTPS, and only when it asks.
class UpdateFetch : public QObject
{
    Q_OBJECT

public:
    UpdateFetch(QNetworkAccessManager &network, const UpdateLinkPolicy &policy, QObject *parent = nullptr);
    ~UpdateFetch() override;

    void SetCredentials(const QString &host, const QString &user, const QString &password);

    // Starts the request; Finished() follows in every case (also for a
    // location the policy refuses). The body goes into Body(), or into file
    // when one is given (it stays open; the caller closes it).
    void Start(const QUrl &url, qint64 maxBytes, QIODevice *file = nullptr);

    // Installed for success, otherwise why it failed.
    const UpdateResult &Outcome() const { return m_outcome; }
    const QByteArray &Body() const { return m_body; }
    qint64 Received() const { return m_received; }

signals:
    // The server answered 200; the body follows.
    void HeaderAccepted();
    void Progress(qint64 done, qint64 total);
    void Finished();

private:
    void OnMetaData();
    void OnReadyRead();
    void OnFinished();
    void OnAuthentication(QNetworkReply *reply, class QAuthenticator *authenticator);
    void Fail(UpdateResult::Status code, const QString &detail = QString(), int httpCode = 0);
    void Finish();

    QNetworkAccessManager &m_network;
    UpdateLinkPolicy m_policy;
    QPointer<QNetworkReply> m_reply;
    QIODevice *m_file = nullptr;
    qint64 m_max = 0;
    qint64 m_received = 0;
    qint64 m_dropped = 0;
    QByteArray m_body;
    UpdateResult m_outcome;
    bool m_failed = false;
    bool m_finished = false;
    bool m_accepted = false;
    QString m_credentialHost;
    QString m_user;
    QString m_password;
    bool m_credentialsGiven = false;
};
