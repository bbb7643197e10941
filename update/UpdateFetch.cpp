/*
 * Fetches one URL into memory or into a given file, under a policy for allowed addresses and a
 * limit on size. Signals of the reply drive it: OnMetaData judges the header, OnReadyRead stores
 * the data and OnFinished settles the outcome. The first failure sets m_failed and is kept.
 * Whichever way the fetch ends, Finish releases the reply and emits Finished once. An object
 * serves a single fetch.
 */
#include "update/UpdateFetch.h"

#include <QAuthenticator>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#include <QSslSocket>
#endif

namespace {

constexpr int kMaxRedirects = 5;

bool IsRedirect(int status)
{
    return status >= 300 && status < 400;
}

} // namespace

UpdateFetch::UpdateFetch(QNetworkAccessManager &network, const UpdateLinkPolicy &policy, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_policy(policy)
{
    // Installed stands for "nothing has failed" here; OnFinished compares against it.
    m_outcome.Code = UpdateResult::Status::Installed;
    // The network object is shared, so this signal also arrives for the replies of other fetches.
    connect(&m_network, &QNetworkAccessManager::authenticationRequired, this, &UpdateFetch::OnAuthentication);
}

UpdateFetch::~UpdateFetch()
{
    if (m_reply) {
        // abort() emits finished() at once, which must not reach a half-destroyed object.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void UpdateFetch::SetCredentials(const QString &host, const QString &user, const QString &password)
{
    m_credentialHost = host;
    m_user = user;
    m_password = password;
}

void UpdateFetch::Start(const QUrl &url, qint64 maxBytes, QIODevice *file)
{
    m_file = file;
    m_max = maxBytes;
    if (!m_policy.Allows(url)) {
        m_failed = true;
        m_outcome.Code = UpdateResult::Status::Refused;
        // The address may carry a user name and password, which must not show up in a message.
        m_outcome.Detail = url.toString(QUrl::RemoveUserInfo);
        // Deferred, so that Finished comes after Start has returned, as it does for a real
        // request.
        QTimer::singleShot(0, this, &UpdateFetch::Finish);
        return;
    }
    QNetworkRequest request(url);
    // Under this policy a redirect waits until redirectAllowed is emitted, which lets the handler
    // below check each target first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(m_policy.TransferTimeoutMs);
    // The body as sent, so that its length can be held against the header's.
    request.setRawHeader("Accept-Encoding", "identity");
#if QT_CONFIG(ssl)
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_policy.ExtraTrustedCertificates.isEmpty())
        tls.addCaCertificates(m_policy.ExtraTrustedCertificates);
    request.setSslConfiguration(tls);
#endif
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &target) {
        if (m_policy.Allows(target))
            emit m_reply->redirectAllowed();
        else
            Fail(UpdateResult::Status::Refused, target.toString(QUrl::RemoveUserInfo));
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &UpdateFetch::OnMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateFetch::OnReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &UpdateFetch::Progress);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateFetch::OnFinished);
}

void UpdateFetch::OnAuthentication(QNetworkReply *reply, QAuthenticator *authenticator)
{
    // A second challenge means the server did not accept the credentials, so they are not offered
    // again.
    if (reply != m_reply || m_credentialsGiven || m_user.isEmpty())
        return;
    // Asked once, over HTTPS, by the host the link names: anything else gets
    // no credentials, and the request ends with the server's refusal.
    if (!UpdateLinkPolicy::MaySendCredentials(reply->url()) || reply->url().host() != m_credentialHost)
        return;
    m_credentialsGiven = true;
    authenticator->setUser(m_user);
    authenticator->setPassword(m_password);
}

void UpdateFetch::OnMetaData()
{
    if (!m_reply || m_failed)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A 401 that remains unanswered is turned into an HttpStatus failure in OnFinished.
    if (IsRedirect(status) || status == 401)
        return;  // followed or answered by the network layer itself
    if (status != 200) {
        // The network layer ends such a reply with an error of its own; the
        // rest of the answer is read and dropped (see OnReadyRead).
        m_failed = true;
        m_outcome.Code = UpdateResult::Status::HttpStatus;
        m_outcome.HttpCode = status;
        m_outcome.Detail = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Refuses early when the length is announced; without that header the running count in
    // OnReadyRead enforces the limit.
    if (length.isValid() && length.toLongLong() > m_max) {
        Fail(UpdateResult::Status::TooLarge);
        return;
    }
    // The metadata signal can come more than once, but HeaderAccepted is to be emitted once.
    if (!m_accepted) {
        m_accepted = true;
        emit HeaderAccepted();
    }
}

void UpdateFetch::OnReadyRead()
{
    if (!m_reply)
        return;
    const QByteArray chunk = m_reply->readAll();
    if (m_failed) {
        // The body of an error answer is thrown away, and it too may not exceed m_max bytes.
        m_dropped += chunk.size();
        if (m_dropped > m_max)
            m_reply->abort();
        return;
    }
    // Counted before storing, so at most m_max bytes reach the file or the body.
    m_received += chunk.size();
    if (m_received > m_max) {
        Fail(UpdateResult::Status::TooLarge);
        return;
    }
    if (m_file == nullptr) {
        m_body += chunk;
    } else if (m_file->write(chunk) != chunk.size()) {
        Fail(UpdateResult::Status::WorkFolderFailed);
    }
}

void UpdateFetch::OnFinished()
{
    if (m_failed || m_reply == nullptr) {
        Finish();
        return;
    }
    // Takes in bytes that arrived without a readyRead of their own, before the length is compared.
    OnReadyRead();
    // Fail may already have run Finish and cleared m_reply, so the reply must not be touched from
    // here on.
    if (m_failed) {
        Finish();
        return;
    }
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Tested before the reply's error, because a connection closed early can report one as well.
    // With 1000 bytes announced and 600 received, the outcome is Truncated and not NetworkError.
    if (length.isValid() && m_received < length.toLongLong()) {
        m_outcome.Code = UpdateResult::Status::Truncated;
    } else if (status != 0 && status != 200) {
        m_outcome.Code = UpdateResult::Status::HttpStatus;
        m_outcome.HttpCode = status;
        m_outcome.Detail = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    } else if (m_reply->error() != QNetworkReply::NoError) {
        m_outcome.Code = UpdateResult::Status::NetworkError;
        m_outcome.Detail = m_reply->errorString();
    } else if (status != 200) {
        m_outcome.Code = UpdateResult::Status::NetworkError;
    }
    m_failed = m_outcome.Code != UpdateResult::Status::Installed;
    Finish();
}

void UpdateFetch::Fail(UpdateResult::Status code, const QString &detail, int httpCode)
{
    if (m_failed)
        return;
    // Set before abort(), which can call OnFinished at once; that then keeps this outcome and goes
    // straight to Finish. Callers have to return after Fail, as m_reply may be null by then.
    m_failed = true;
    m_outcome.Code = code;
    m_outcome.Detail = detail;
    m_outcome.HttpCode = httpCode;
    if (m_reply)
        m_reply->abort();  // finished() follows and ends the fetch
}

void UpdateFetch::Finish()
{
    // Several paths can lead here for one fetch, such as an abort inside a handler that itself
    // goes on to finish.
    if (m_finished)
        return;
    m_finished = true;
    if (m_reply) {
        m_reply->disconnect(this);
        // Often called from one of the reply's own signals, so the reply cannot be deleted
        // directly.
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    emit Finished();
}
