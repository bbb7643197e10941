/*
 * Fetches the server's version text and turns it into a decision. Start sends the request,
 * OnFetched stores either the judgement on the body or the reason for the failure, and Finished
 * then tells listeners that Decision can be read. Judge works on the text alone, without the
 * network.
 */
#include "update/VersionCheck.h"

#include "update/UpdateFetch.h"
#include "update/VersionRecord.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

VersionCheck::VersionCheck(const UpdateContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_network(new QNetworkAccessManager(this))
{
}

// Both objects are children of this one, and QObject deletes children in order of creation, which
// would take the network object first. Before Start the pointer is null and the delete does
// nothing.
VersionCheck::~VersionCheck()
{
    // The request goes before the network object that carries it.
    delete m_fetch;
}

void VersionCheck::Start()
{
    m_fetch = new UpdateFetch(*m_network, m_context.Policy, this);
    m_fetch->SetCredentials(QUrl(m_context.UpdateLink.trimmed()).host(),
                            UpdateLinkPolicy::UserOf(m_context.UpdateLink),
                            UpdateLinkPolicy::PasswordOf(m_context.UpdateLink));
    // Connected before the request starts, so Finished is not missed even if it comes during
    // Start.
    connect(m_fetch, &UpdateFetch::Finished, this, &VersionCheck::OnFetched);
    m_fetch->Start(UpdateLinkPolicy::FileUrl(m_context.UpdateLink, UpdateFiles::VersionText()), kMaxTextBytes);
}

void VersionCheck::OnFetched()
{
    if (m_fetch->Outcome().Succeeded()) {
        m_result = Judge(m_fetch->Body());
    } else {
        // A fresh Result has the kind Failed, so only the reason needs filling in.
        m_result = Result();
        m_result.Failure = m_fetch->Outcome();
    }
    emit Finished();
}

QString VersionCheck::FirstLine(const QByteArray &text)
{
    qsizetype end = text.indexOf('\n');
    if (end < 0)
        end = text.size();
    QString line = QString::fromUtf8(text.left(end));
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    // Cut after decoding, so the limit counts QString characters and not bytes.
    return line.left(kMaxLineLength);
}

VersionCheck::Result VersionCheck::Judge(const QByteArray &text)
{
    Result result;
    const QString raw = FirstLine(text);
    const QString line = raw.trimmed();
    if (!VersionRule::LooksLikeVersion(line)) {
        result.Failure.Code = UpdateResult::Status::BadAnswer;
        return result;
    }
    result.Kind = Outcome::UpToDate;
    const VersionRule::Offer offer =
        VersionRule::Compare(line, VersionRule::BuiltInVersion(), VersionRecord::KnownVersion());
    if (offer == VersionRule::Offer::None)
        return result;
    const bool major = offer == VersionRule::Offer::Major;
    result.Kind = Outcome::Offer;
    result.Offered.Kind = offer;
    // The context and the English texts are the lookup keys of the translations, so changing
    // either loses the translated text.
    result.Offered.InfoType = major ? QCoreApplication::translate("QCheckUpdate", "Major")
                                    : QCoreApplication::translate("QCheckUpdate", "Minor");
    result.Offered.UpdateText = major ? QCoreApplication::translate("QCheckUpdate", "Major Update")
                                      : QCoreApplication::translate("QCheckUpdate", "Minor Update");
    result.Offered.VersionText = line;
    result.Offered.RawLine = raw;
    return result;
}
