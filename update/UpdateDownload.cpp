/*
 * Runs an update as a chain of asynchronous steps: manifest, signature, archive, installation.
 * Each step starts the next from its completion handler, and a failure at any point goes to End,
 * which clears the temporary files and emits Finished. The object's own thread runs everything
 * except UpdateInstaller::Install, which gets a worker thread.
 */
#include "update/UpdateDownload.h"

#include "update/InstallTree.h"
#include "update/UpdateFetch.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateManifest.h"
#include "update/UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

UpdateDownload::UpdateDownload(const UpdateContext &context, const QString &offeredVersion, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_offeredVersion(offeredVersion)
    , m_network(new QNetworkAccessManager(this))
{
    qRegisterMetaType<UpdateResult>();
}

UpdateDownload::~UpdateDownload()
{
    // The worker writes to m_installResult and uses the file system object held by m_context, so
    // both must outlive it.
    if (m_installer)
        m_installer->wait();
    // Requests go before the network object that carries them.
    qDeleteAll(findChildren<UpdateFetch *>(Qt::FindDirectChildrenOnly));
}

void UpdateDownload::Start()
{
    m_running = true;
    UpdateResult refusal;
    const InstallTree::Location tree = InstallTree::Locate(m_context.ApplicationDir, *m_context.Fs);
    m_tree = tree.Path;
    if (tree.State != InstallTree::Status::Ok) {
        refusal.Code = UpdateResult::Status::CannotInstallHere;
        refusal.Detail = tree.Path;
    } else if (m_context.PublicKey.size() != UpdateSignature::kPublicKeyBytes) {
        refusal.Code = UpdateResult::Status::BadSignature;
    } else {
        // QTemporaryDir replaces the X's with random characters and removes the folder when it is
        // destroyed.
        m_work = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/") + InstallTree::FolderName()
                                                 + QStringLiteral("-download-XXXXXX"));
        if (m_work->isValid()) {
            FetchManifest();
            return;
        }
        refusal.Code = UpdateResult::Status::WorkFolderFailed;
    }
    // Deferred to the event loop, so Finished never arrives while the caller is still inside
    // Start.
    QTimer::singleShot(0, this, [this, refusal] { End(refusal); });
}

UpdateFetch *UpdateDownload::NewFetch()
{
    auto *fetch = new UpdateFetch(*m_network, m_context.Policy, this);
    // The credentials come from the update link and are tied to its host, so a redirect to another
    // host does not receive them.
    fetch->SetCredentials(QUrl(m_context.UpdateLink.trimmed()).host(),
                          UpdateLinkPolicy::UserOf(m_context.UpdateLink),
                          UpdateLinkPolicy::PasswordOf(m_context.UpdateLink));
    return fetch;
}

void UpdateDownload::FetchSmallFile(const QString &name, qint64 maxBytes,
                                    std::function<void(const QByteArray &body)> fetched)
{
    UpdateFetch *fetch = NewFetch();
    connect(fetch, &UpdateFetch::Finished, this, [this, fetch, fetched = std::move(fetched)] {
        // The fetch is still emitting its signal here, so it is deleted later; its outcome and
        // body stay readable in this handler.
        fetch->deleteLater();
        if (!fetch->Outcome().Succeeded()) {
            End(fetch->Outcome());
            return;
        }
        fetched(fetch->Body());
    });
    // Without a file argument the fetch collects the body in memory.
    fetch->Start(UpdateLinkPolicy::FileUrl(m_context.UpdateLink, name), maxBytes);
}

void UpdateDownload::FetchManifest()
{
    FetchSmallFile(UpdateFiles::Manifest(), UpdateManifest::kMaxBytes, [this](const QByteArray &body) {
        m_manifest = body;
        FetchManifestSignature();
    });
}

void UpdateDownload::FetchManifestSignature()
{
    FetchSmallFile(UpdateFiles::ManifestSignature(), kMaxSignatureBytes, [this](const QByteArray &body) {
        m_manifestSignature = body;
        // An archive of another version is not worth fetching.
        const UpdateResult checked = UpdateInstaller::CheckManifest(m_manifest, m_manifestSignature,
                                                                    m_context.PublicKey, m_offeredVersion);
        // Stops a bad signature or another version before the large download. Install hands the
        // same manifest and signature to the installer again.
        if (!checked.Succeeded()) {
            End(checked);
            return;
        }
        FetchArchive();
    });
}

void UpdateDownload::FetchArchive()
{
    m_archive = std::make_unique<QFile>(m_work->filePath(UpdateFiles::Archive()));
    if (!m_archive->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        UpdateResult failure;
        failure.Code = UpdateResult::Status::WorkFolderFailed;
        End(failure);
        return;
    }
    UpdateFetch *fetch = NewFetch();
    connect(fetch, &UpdateFetch::HeaderAccepted, this, &UpdateDownload::HeaderAccepted);
    connect(fetch, &UpdateFetch::Progress, this, &UpdateDownload::Progress);
    connect(fetch, &UpdateFetch::Finished, this, [this, fetch] {
        fetch->deleteLater();
        // Closing writes out buffered bytes, so the file's error is only conclusive afterwards.
        m_archive->close();
        if (!fetch->Outcome().Succeeded() || m_archive->error() != QFileDevice::NoError) {
            UpdateResult failure = fetch->Outcome();
            // The transfer went well but the file did not, so the fetch's success must not be
            // passed on.
            if (failure.Succeeded())
                failure.Code = UpdateResult::Status::WorkFolderFailed;
            End(failure);
            return;
        }
        Install();
    });
    fetch->Start(UpdateLinkPolicy::FileUrl(m_context.UpdateLink, UpdateFiles::Archive()),
                 UpdateSignature::kMaxArchiveBytes, m_archive.get());
}

void UpdateDownload::Install()
{
    emit Installing();
    UpdateInstaller::Request request;
    request.ArchivePath = m_archive->fileName();
    request.Manifest = m_manifest;
    request.ManifestSignature = m_manifestSignature;
    request.PublicKey = m_context.PublicKey;
    request.OfferedVersion = m_offeredVersion;
    request.TreePath = m_tree;
    // A raw pointer is enough: m_context shares ownership, and the destructor waits for the
    // thread.
    request.Fs = m_context.Fs.get();
    // No lock is needed for m_installResult: it is read only after the thread's finished signal.
    m_installer = QThread::create([this, request] { m_installResult = UpdateInstaller::Install(request); });
    m_installer->setParent(this);
    // With this as the context object, the handler runs in the object's own thread, not in the
    // worker.
    connect(m_installer, &QThread::finished, this, [this] {
        m_installer->deleteLater();
        End(m_installResult);
    });
    m_installer->start();
}

void UpdateDownload::End(const UpdateResult &result)
{
    // The file is closed before the folder that holds it is removed.
    m_archive.reset();
    m_work.reset();
    m_running = false;
    // Emitted last, so a receiver already finds Running() false and the temporary files gone.
    emit Finished(result);
}
