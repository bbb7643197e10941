/*
 * Runs updates from a local server through download, checks, unpacking and the swap of the
 * installed tree. Each UpdateNetEnv brings its own server, signing key, install folder and fake
 * file system layer; a test first fills the server or alters the context, then starts the run. The
 * outcome is read from the result code, the tree's contents, what lies beside it and the calls the
 * fake recorded. Later tests hand an archive straight to the installer to stage failing swaps, and
 * the last one exercises the system's own layer.
 */
#include "UpdateNetTestEnv.h"

#include "update/UpdateDownload.h"
#include "update/UpdateInstaller.h"

#include <gtest/gtest.h>

using namespace updatetest;
using Status = UpdateResult::Status;

namespace {

// Runs one download to its end and returns its result. The wait spins the event loop, which the
// network needs to make progress; if it times out, the expectation fails and a default result
// comes back.
UpdateResult RunDownload(const UpdateContext &context, QList<qint64> *progress = nullptr,
                         const QString &offered = QString::fromLatin1(kOfferedVersion))
{
    UpdateDownload download(context, offered);
    bool finished = false;
    UpdateResult result;
    // Connected before Start, so a Finished sent from within Start would be seen as well.
    QObject::connect(&download, &UpdateDownload::Finished, [&](const UpdateResult &r) {
        result = r;
        finished = true;
    });
    if (progress != nullptr)
        QObject::connect(&download, &UpdateDownload::Progress, [&](qint64 done, qint64) { progress->append(done); });
    download.Start();
    EXPECT_TRUE(WaitUntil([&] { return finished; }));
    return result;
}

TEST(UpdateDownload, InstallsTheSignedArchiveInOneExchange)
{
    UpdateNetEnv env;
    env.ServeArchive(env.NewVersionZip());
    QList<qint64> progress;
    const UpdateResult result = RunDownload(env.Context, &progress);
    ASSERT_EQ(result.Code, Status::Installed) << qPrintable(result.Detail);
    // The archive's program file holds "program " and its version, so these bytes prove that the
    // new file is in place.
    EXPECT_EQ(ReadFile(env.Tree + QStringLiteral("/bin/") + AppName()), QByteArray("program 12.0.1.0\n"));
    EXPECT_EQ(InstallTree::VersionOf(env.Tree), QStringLiteral("12.0.1.0"));
    EXPECT_TRUE(QFileInfo(env.Tree + QStringLiteral("/bin/") + AppName()).isExecutable());
    // The old tree is gone as a whole, and so is the staging folder.
    EXPECT_FALSE(QFileInfo::exists(env.Tree + QStringLiteral("/share/") + AppName() + QStringLiteral("/old-only.txt")));
    // The listing includes hidden entries, so a staging folder with a leading dot would be noticed
    // too.
    EXPECT_EQ(env.BesideTree(), QStringList(AppName()));
    // One recorded call means that no rename was needed; the installed tree is the last path named
    // in it.
    ASSERT_EQ(env.Fs->Calls.size(), 1);
    EXPECT_TRUE(env.Fs->Calls[0].startsWith(QStringLiteral("exchange "))) << qPrintable(env.Fs->Calls[0]);
    EXPECT_TRUE(env.Fs->Calls[0].endsWith(QLatin1Char(' ') + env.Tree));
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_FALSE(env.Server.Requests.isEmpty());
}

TEST(UpdateDownload, RefusedUpdatesLeaveTheInstalledTreeUntouched)
{
    // The table is built before any environment exists, so each case carries a function that fills
    // the server of the environment made for it.
    struct Case
    {
        const char *what;
        std::function<void(UpdateNetEnv &)> serve;
        Status expected;
    };
    const QList<Case> cases = {
        {"manifest signed by another key",
         [](UpdateNetEnv &env) {
             // The manifest itself is right, and so is the archive's hash in it; the signature
             // alone comes from the wrong key.
             TestSigner stranger;
             const QByteArray zip = env.NewVersionZip();
             env.ServeArchive(zip, stranger.Sign(ManifestOf(zip)));
         },
         Status::BadSignature},
        {"no manifest",
         [](UpdateNetEnv &env) { env.Server.SetBody("DravineQuindlemarchPhotoforMac.zip", env.NewVersionZip()); },
         Status::HttpStatus},
        {"no manifest signature",
         [](UpdateNetEnv &env) {
             // The manifest's signature isn't served, so the run ends as a failed request and not
             // as a bad signature.
             const QByteArray zip = env.NewVersionZip();
             env.Server.SetBody("DravineQuindlemarchPhotoforMac.zip", zip);
             env.Server.SetBody("DravineQuindlemarchPhotoforMac.manifest", ManifestOf(zip));
         },
         Status::HttpStatus},
        // A mirror that serves an older release, signed in its day, with its
        // own manifest behind the newer version line.
        {"older release behind a newer version line",
         [](UpdateNetEnv &env) { env.ServeArchive(env.NewVersionZip("12.0.0.5"), QByteArray(), "12.0.0.5"); },
         Status::WrongVersion},
        // ... or with the newer release's manifest.
        {"older archive under the offered manifest",
         [](UpdateNetEnv &env) {
             env.Server.SetBody("DravineQuindlemarchPhotoforMac.zip", env.NewVersionZip("12.0.0.5"));
             env.ServeManifest(ManifestOf(env.NewVersionZip()));
         },
         Status::BadSignature},
        // A signed archive whose program is not the version its manifest names.
        {"unpacked program of another version",
         [](UpdateNetEnv &env) { env.ServeArchive(env.NewVersionZip("12.0.0.5")); },
         Status::WrongVersion},
        {"unpacked program without a version",
         [](UpdateNetEnv &env) {
             // The property list has no Version key. The manifest still names the offered version,
             // so the fault shows only in the unpacked tree.
             ZipBuilder bare;
             const QString top = AppName() + QLatin1Char('/');
             bare.File(top + QStringLiteral("bin/") + AppName(), "program\n", 0755)
                 .File(top + QStringLiteral("share/") + AppName() + QLatin1Char('/') + AppName()
                           + QStringLiteral(".plist"),
                       "<plist><dict></dict></plist>");
             env.ServeArchive(bare.Finish());
         },
         Status::WrongVersion},
        {"manifest that is not one",
         [](UpdateNetEnv &env) {
             const QByteArray zip = env.NewVersionZip();
             env.Server.SetBody("DravineQuindlemarchPhotoforMac.zip", zip);
             // The extra line is signed along with the rest, so the signature holds and the
             // refusal must come from the manifest's form.
             env.ServeManifest(ManifestOf(zip) + "Also: this\n");
         },
         Status::BadSignature},
        {"truncated body",
         [](UpdateNetEnv &env) {
             const QByteArray zip = env.NewVersionZip();
             // Serves the complete set first; the Set below then replaces just the archive's
             // answer, leaving a valid manifest and signature.
             env.ServeArchive(zip);
             LocalUpdateServer::Response cut;
             cut.Body = zip;
             cut.CutShort = true;
             env.Server.Set("DravineQuindlemarchPhotoforMac.zip", cut);
         },
         Status::Truncated},
        {"absolute path",
         [](UpdateNetEnv &env) {
             ZipBuilder zip;
             // The tree says version 2 while the manifest names 12.0.1.0. Expecting ArchiveRefused
             // and not WrongVersion shows that the bad entry is reported ahead of the version,
             // here and in the next three cases.
             AddProgramTree(zip, "2").File(QStringLiteral("/tmp/update-test-evil"), "x");
             env.ServeArchive(zip.Finish());
         },
         Status::ArchiveRefused},
        {"parent reference",
         [](UpdateNetEnv &env) {
             ZipBuilder zip;
             AddProgramTree(zip, "2").File(AppName() + QStringLiteral("/../../evil"), "x");
             env.ServeArchive(zip.Finish());
         },
         Status::ArchiveRefused},
        {"symbolic link",
         [](UpdateNetEnv &env) {
             ZipBuilder zip;
             AddProgramTree(zip, "2").Symlink(AppName() + QStringLiteral("/bin/tool"), QStringLiteral("/usr/bin/true"));
             env.ServeArchive(zip.Finish());
         },
         Status::ArchiveRefused},
        {"device",
         [](UpdateNetEnv &env) {
             ZipBuilder zip;
             AddProgramTree(zip, "2").File(AppName() + QStringLiteral("/disk"), QByteArray());
             // The mode is rewritten before the archive is served, because the manifest must hold
             // the hash of the final bytes.
             env.ServeArchive(ZipBuilder::WithEntryMode(zip.Finish(), AppName().toUtf8() + "/disk", 0060644));
         },
         Status::ArchiveRefused},
        {"no program in it",
         [](UpdateNetEnv &env) {
             // Signature, hash and unpacking all succeed here; what is missing is the program file
             // under bin.
             env.ServeArchive(ZipBuilder().File(AppName() + QStringLiteral("/readme.txt"), "hi").Finish());
         },
         Status::IncompleteTree},
        {"archive missing", [](UpdateNetEnv &) {}, Status::HttpStatus},
    };
    for (const Case &c : cases) {
        UpdateNetEnv env;
        c.serve(env);
        // Taken after the server is filled and before the run, so any difference later is the
        // update's doing.
        const QMap<QString, QByteArray> before = Snapshot(env.Tree);
        const UpdateResult result = RunDownload(env.Context);
        EXPECT_EQ(result.Code, c.expected) << c.what;
        EXPECT_EQ(Snapshot(env.Tree), before) << c.what;
        EXPECT_EQ(env.BesideTree(), QStringList(AppName())) << c.what;
        // No exchange or rename was even tried, so the tree is unchanged because the run stopped
        // earlier, not because a swap was undone.
        EXPECT_TRUE(env.Fs->Calls.isEmpty()) << c.what;
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/update-test-evil"))) << c.what;
    }
}

TEST(UpdateDownload, AManifestOfAnotherVersionStopsBeforeTheArchiveIsFetched)
{
    UpdateNetEnv env;
    env.ServeArchive(env.NewVersionZip("11.0.0.0"), QByteArray(), "11.0.0.0");
    const UpdateResult result = RunDownload(env.Context);
    EXPECT_EQ(result.Code, Status::WrongVersion);
    EXPECT_EQ(result.Detail, QStringLiteral("11.0.0.0"));
    QList<QByteArray> asked;
    for (const LocalUpdateServer::Request &r : env.Server.Requests)
        asked << r.Path;
    // The exact list, in order: the manifest, then its signature, and no request for the ZIP. The
    // paths are copied before the second run below adds its own requests to the same server.
    EXPECT_EQ(asked, (QList<QByteArray>{"/updates/DravineQuindlemarchPhotoforMac.manifest",
                                        "/updates/DravineQuindlemarchPhotoforMac.manifest.sig"}));
    // The same release installs when it is the one offered.
    EXPECT_EQ(RunDownload(env.Context, nullptr, QStringLiteral("11.0.0.0")).Code, Status::Installed);
}

TEST(UpdateDownload, AProgramThatCannotReplaceItsTreeSaysSoAndFetchesNothing)
{
    {
        UpdateNetEnv env;
        env.ServeArchive(env.NewVersionZip());
        // The fake now reports that the tree can't be replaced. That answer must be asked for
        // ahead of the first request, since the server sees none.
        env.Fs->Replaceable = false;
        const UpdateResult result = RunDownload(env.Context);
        EXPECT_EQ(result.Code, Status::CannotInstallHere);
        EXPECT_EQ(result.Detail, env.Tree);
        EXPECT_TRUE(env.Server.Requests.isEmpty());
    }
    {
        // A build tree (or /usr) is not a folder of the program's own.
        UpdateNetEnv env;
        env.ServeArchive(env.NewVersionZip());
        QTemporaryDir build;
        // A program file does exist under bin here, but the folder above it has a temporary name
        // instead of AppName.
        ASSERT_TRUE(WriteFile(build.filePath(QStringLiteral("bin/")) + AppName(), "x", true));
        env.Context.ApplicationDir = build.filePath(QStringLiteral("bin"));
        EXPECT_EQ(RunDownload(env.Context).Code, Status::CannotInstallHere);
        EXPECT_TRUE(env.Server.Requests.isEmpty());
    }
    {
        UpdateNetEnv env;
        env.ServeArchive(env.NewVersionZip());
        // Without a key no signature could ever pass, so the run ends before anything is fetched.
        env.Context.PublicKey.clear();
        EXPECT_EQ(RunDownload(env.Context).Code, Status::BadSignature);
        EXPECT_TRUE(env.Server.Requests.isEmpty());
    }
}

// Calls the installer without the network, with a manifest made and signed here for the given ZIP.
// The manifest names the offered version, so the ZIP must hold that version to be installed.
UpdateResult InstallFromDisk(UpdateNetEnv &env, const QByteArray &zip)
{
    // Kept in the settings folder, because BesideTree lists the install folder and would count the
    // archive as a leftover.
    const QString archive = env.Settings.filePath(QStringLiteral("a.zip"));
    EXPECT_TRUE(WriteFile(archive, zip));
    UpdateInstaller::Request request;
    request.ArchivePath = archive;
    request.Manifest = ManifestOf(zip);
    request.ManifestSignature = env.Signer.Sign(request.Manifest);
    request.PublicKey = env.Signer.PublicKey();
    request.OfferedVersion = QString::fromLatin1(kOfferedVersion);
    request.TreePath = env.Tree;
    request.Fs = env.Fs.get();
    return UpdateInstaller::Install(request);
}

TEST(UpdateInstaller, WithoutAnExchangeTheOldTreeGoesAsideAndComesBackOnFailure)
{
    using R = InstallTreeFs::Result;
    struct Case
    {
        const char *what;
        R exchange;
        // Positions of the renames that fail, counted from 0: the old tree going aside is 0, the
        // new one moving in is 1, the old one coming back is 2.
        QList<int> failingRenames;
        Status expected;
        int calls;
    };
    // With {1}, the calls are the exchange, rename 0, the failing rename 1 and rename 2, which
    // makes four. An exchange that is Unsupported leads on to renames, while one that Failed ends
    // the install after a single call.
    const QList<Case> cases = {
        {"renames", R::Unsupported, {}, Status::Installed, 3},          // exchange, old aside, new in
        {"new tree stuck", R::Unsupported, {1}, Status::SwapFailed, 4},  // ... and the old one back
        {"old tree stuck", R::Unsupported, {0}, Status::SwapFailed, 2},
        {"exchange failed", R::Failed, {}, Status::SwapFailed, 1},
    };
    for (const Case &c : cases) {
        UpdateNetEnv env;
        env.Fs->ExchangeResult = c.exchange;
        env.Fs->FailingRenames = c.failingRenames;
        const QMap<QString, QByteArray> before = Snapshot(env.Tree);
        EXPECT_EQ(InstallFromDisk(env, env.NewVersionZip()).Code, c.expected) << c.what;
        EXPECT_EQ(env.Fs->Calls.size(), c.calls) << c.what;
        // Holds for failures too: neither the new tree nor the set-aside name of the old one may
        // remain.
        EXPECT_EQ(env.BesideTree(), QStringList(AppName())) << c.what;
        if (c.expected == Status::Installed)
            EXPECT_EQ(ReadFile(env.Tree + QStringLiteral("/bin/") + AppName()), QByteArray("program 12.0.1.0\n"));
        else
            EXPECT_EQ(Snapshot(env.Tree), before) << c.what;
    }
}

TEST(UpdateInstaller, AnOldTreeThatCannotComeBackIsKeptAndNamed)
{
    UpdateNetEnv env;
    env.Fs->ExchangeResult = InstallTreeFs::Result::Unsupported;
    // The new tree can't move in and the old one can't move back, so the program's place stays
    // empty.
    env.Fs->FailingRenames = {1, 2};
    const QMap<QString, QByteArray> before = Snapshot(env.Tree);
    const UpdateResult result = InstallFromDisk(env, env.NewVersionZip());
    EXPECT_EQ(result.Code, Status::RollbackFailed);
    // Detail is the path where the old tree was left. Snapshot keys its files by relative path, so
    // the two compare equal although the folder has another name.
    EXPECT_EQ(Snapshot(result.Detail), before);
}

TEST(UpdateInstaller, TheSystemLayerExchangesTwoTreesInOneStep)
{
    // The real backend: renameat2 with RENAME_EXCHANGE on the test folder's
    // volume; tmpfs and ext4 both have it.
    UpdateNetEnv env;
    const std::shared_ptr<InstallTreeFs> system = MakeSystemInstallTreeFs();
    EXPECT_TRUE(system->CanReplace(env.Tree));
    // Placed in the same install folder, because an exchange can't cross from one volume to
    // another.
    const QString other = env.Install.filePath(QStringLiteral("other"));
    ASSERT_TRUE(WriteFile(other + QStringLiteral("/mark"), "other"));
    ASSERT_EQ(system->Exchange(other, env.Tree), InstallTreeFs::Result::Ok);
    // Both directions are checked: the mark has moved into the program's place, and the program
    // now lies under the other name.
    EXPECT_EQ(ReadFile(env.Tree + QStringLiteral("/mark")), QByteArray("other"));
    EXPECT_TRUE(QFileInfo(other + QStringLiteral("/bin/") + AppName()).isFile());
    EXPECT_EQ(system->Rename(other, env.Tree), InstallTreeFs::Result::Failed);  // never replaces
    // The same source goes to a free name without trouble, so the failure above was due to the
    // existing target.
    EXPECT_EQ(system->Rename(other, env.Install.filePath(QStringLiteral("moved"))), InstallTreeFs::Result::Ok);
    EXPECT_FALSE(system->CanReplace(env.Install.filePath(QStringLiteral("missing"))));
}

} // namespace
