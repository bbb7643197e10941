#pragma once

#include "update/OfferedUpdate.h"
#include "update/UpdateContext.h"
#include "update/UpdateResult.h"

#include <QByteArray>
#include <QObject>

class QNetworkAccessManager;
class UpdateFetch;

// Asks the update server for its version text and decides whether it offers
// an update. The text is read into memory (never into a file), at most
// kMaxTextBytes of it, and only its first line is used, as a QString.
class VersionCheck : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        UpToDate,  // the server's version is known, older or equal
        Offer,     // a minor or major update (see Result::Offered)
        Failed,    // no answer, another status than 200, or no version text
    };

    struct Result
    {
        Outcome Kind = Outcome::Failed;
        OfferedUpdate Offered;
        UpdateResult Failure;  // why the check failed
    };

    static constexpr qint64 kMaxTextBytes = 64 * 1024;
    // Longer first lines are cut here (no version text is anywhere near).
    static constexpr int kMaxLineLength = 256;

    explicit VersionCheck(const UpdateContext &context, QObject *parent = nullptr);
    ~VersionCheck() override;

    // Sends the request; Finished() follows in every case.
    void Start();
    const Result &Decision() const { return m_result; }

    // The decision on a received text against the built-in version and the
    // version record.
    static Result Judge(const QByteArray &text);
    // The first line of a text as sent (without its line end), cut to
    // kMaxLineLength characters.
    static QString FirstLine(const QByteArray &text);

signals:
    void Finished();

private:
    void OnFetched();

    UpdateContext m_context;
    QNetworkAccessManager *m_network = nullptr;
    UpdateFetch *m_fetch = nullptr;
    Result m_result;
};
