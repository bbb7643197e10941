/*
 * Checks an update and swaps it in for the installed tree; each stage returns at once when it
 * fails. Install first runs CheckManifest, whose parsed manifest supplies the hash the archive
 * must match, then unpacks into a temporary staging folder and swaps from there. That folder is a
 * local object of Install, so returning removes it with whatever it then holds: a rejected new
 * tree, or the old tree after a swap. Only a failed rollback turns that removal off.
 */
#include "update/UpdateInstaller.h"

#include "platform/InstallTreeFs.h"
#include "update/InstallTree.h"
#include "update/UpdateManifest.h"
#include "update/UpdateSignature.h"
#include "update/VersionRule.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

UpdateResult Ended(UpdateResult::Status code, const QString &detail = QString())
{
    UpdateResult result;
    result.Code = code;
    result.Detail = detail;
    return result;
}

// Old tree aside, new tree in; the old one back when the second step fails.
UpdateResult SwapByRenames(InstallTreeFs &fs, const QString &staged, const QString &tree, QTemporaryDir &staging)
{
    const QString aside = staging.filePath(QStringLiteral("previous"));
    if (fs.Rename(tree, aside) != InstallTreeFs::Result::Ok)
        return Ended(UpdateResult::Status::SwapFailed, tree);
    // Between the two renames nothing stands at the tree's path, which is why this way is only the
    // fallback for Exchange.
    if (fs.Rename(staged, tree) == InstallTreeFs::Result::Ok)
        return Ended(UpdateResult::Status::Installed);
    if (fs.Rename(aside, tree) != InstallTreeFs::Result::Ok) {
        // The installed program now lies only in the staging folder: keep it.
        staging.setAutoRemove(false);
        return Ended(UpdateResult::Status::RollbackFailed, aside);
    }
    return Ended(UpdateResult::Status::SwapFailed, tree);
}

} // namespace

UpdateResult UpdateInstaller::CheckManifest(const QByteArray &manifest, const QByteArray &signature,
                                            const QByteArray &publicKey, const QString &offeredVersion,
                                            UpdateManifest *out)
{
    UpdateManifest parsed;
    // The signature is checked first, so text that does not verify never reaches the parser.
    // Signed text of the wrong form ends with the same status.
    if (!UpdateSignature::Verify(manifest, signature, publicKey) || !UpdateManifest::Parse(manifest, &parsed))
        return Ended(UpdateResult::Status::BadSignature);
    if (!VersionRule::SameVersion(parsed.Version, offeredVersion))
        return Ended(UpdateResult::Status::WrongVersion, parsed.Version);
    // The caller's manifest is written only once every check has passed; a null pointer means that
    // only the verdict is wanted.
    if (out)
        *out = parsed;
    return Ended(UpdateResult::Status::Installed);
}

UpdateResult UpdateInstaller::Install(const Request &request)
{
    UpdateManifest manifest;
    const UpdateResult checked = CheckManifest(request.Manifest, request.ManifestSignature, request.PublicKey,
                                               request.OfferedVersion, &manifest);
    if (!checked.Succeeded())
        return checked;
    // An unreadable archive hashes to an empty array. Parse accepts only a hash of 32 bytes, so
    // the two cannot match and the archive is refused here.
    if (UpdateManifest::Sha256OfFile(request.ArchivePath) != manifest.ArchiveSha256)
        return Ended(UpdateResult::Status::BadSignature);

    // Beside the tree, so that the renames stay on one file system.
    const QString parent = QFileInfo(request.TreePath).absolutePath();
    // QTemporaryDir replaces the closing XXXXXX with random characters, so an existing folder is
    // not reused.
    QTemporaryDir staging(parent + QStringLiteral("/.") + InstallTree::FolderName() + QStringLiteral("-update-XXXXXX"));
    if (!staging.isValid())
        return Ended(UpdateResult::Status::WorkFolderFailed, parent);

    const ArchiveExtractor::Result unpacked =
        ArchiveExtractor::Extract(request.ArchivePath, staging.path(), request.Limits);
    if (!unpacked.Ok())
        return Ended(UpdateResult::Status::ArchiveRefused, unpacked.Entry);

    // The archive must hold the tree in a top folder of exactly this name.
    const QString staged = staging.filePath(InstallTree::FolderName());
    if (!InstallTree::IsCompleteTree(staged))
        return Ended(UpdateResult::Status::IncompleteTree);
    // The program unpacked must be the one offered, not merely a signed one.
    const QString unpackedVersion = InstallTree::VersionOf(staged);
    if (!VersionRule::SameVersion(unpackedVersion, request.OfferedVersion))
        return Ended(UpdateResult::Status::WrongVersion, unpackedVersion);

    // Fs is null by default and must be set by the caller. Only Unsupported leads to the renames;
    // a failed exchange is not tried again that way.
    switch (request.Fs->Exchange(staged, request.TreePath)) {
    case InstallTreeFs::Result::Ok:
        // The old tree now lies in the staging folder, which goes with it.
        return Ended(UpdateResult::Status::Installed);
    case InstallTreeFs::Result::Unsupported:
        return SwapByRenames(*request.Fs, staged, request.TreePath, staging);
    case InstallTreeFs::Result::Failed:
        break;
    }
    return Ended(UpdateResult::Status::SwapFailed, request.TreePath);
}
