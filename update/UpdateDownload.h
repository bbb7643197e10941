#pragma once

#include "update/UpdateContext.h"
#include "update/UpdateResult.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QTemporaryDir;
class QThread;
class UpdateFetch;

// Downloads the update's signed manifest and, once the manifest is good and
// names the offered version, the archive into a private temporary folder,
// and installs it (UpdateInstaller, on a thread of its own). Before anything
// is fetched it makes sure the program runs from a tree it may replace;
// where it does not, it says so and downloads nothing.
class UpdateDownload : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxSignatureBytes = 4096;

    // offeredVersion: the version line the user agreed to install.
    UpdateDownload(const UpdateContext &context, const QString &offeredVersion, QObject *parent = nullptr);
    ~UpdateDownload() override;

    // Finished() follows in every case.
    void Start();
    bool Running() const { return m_running; }

signals:
    // The server answered 200 for the archive; its bytes follow.
    void HeaderAccepted();
    void Progress(qint64 done, qint64 total);
    // The archive is here; checking and installing begin.
    void Installing();
    void Finished(const UpdateResult &result);

private:
    // A small file beside the archive, into memory: fetched(body) on
    // success, else the download ends with the fetch's failure.
    void FetchSmallFile(const QString &name, qint64 maxBytes, std::function<void(const QByteArray &body)> fetched);
    void FetchManifest();
    void FetchManifestSignature();
    void FetchArchive();
    void OnArchiveFetched();
    void Install();
    void End(const UpdateResult &result);
    UpdateFetch *NewFetch();

    UpdateContext m_context;
    QString m_offeredVersion;
    QString m_tree;
    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<QFile> m_archive;
    QByteArray m_manifest;
    QByteArray m_manifestSignature;
    QPointer<QThread> m_installer;
    UpdateResult m_installResult;
    bool m_running = false;
};
