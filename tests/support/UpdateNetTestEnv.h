#pragma once

// What the update tests of the network and the installer share: private
// settings, a local server, a signing key and a temporary install tree.

#include "LocalUpdateServer.h"
#include "SettingsFolder.h"
#include "UpdateTestKit.h"
#include "WaitFor.h"
#include "platform/fake/FakeInstallTreeFs.h"
#include "update/UpdateContext.h"
#include "update/VersionRecord.h"

#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace updatetest {

// Network answers and installs get more time than the default.
inline bool WaitUntil(const std::function<bool()> &done, int milliseconds = 15000)
{
    return testsupport::WaitFor(done, milliseconds);
}

class UpdateNetEnv
{
public:
    UpdateNetEnv()
    {
        SettingsFolder::Use(Settings.path());
        VersionRecord::WriteInitial(QStringLiteral("Major"));
        ApplicationDir = MakeInstalledTree(Install.path());
        Tree = Install.path() + QLatin1Char('/') + AppName();
        Context.UpdateLink = Server.Link();
        Context.PublicKey = Signer.PublicKey();
        Context.Policy.AllowLoopbackHttp = true;
        Context.ApplicationDir = ApplicationDir;
        Context.Fs = Fs;
        Context.Today = [] { return QDate(2026, 3, 4); };
    }
    ~UpdateNetEnv() { SettingsFolder::UseProgramFolder(); }

    // Serves a version text.
    void ServeVersion(const QByteArray &text) { Server.SetBody("DravineQuindlemarchPhotoforMac.txt", text); }
    // Serves an archive with its manifest (naming version) and the
    // manifest's signature (or another signature).
    void ServeArchive(const QByteArray &zip, const QByteArray &signature = QByteArray(),
                      const QByteArray &version = kOfferedVersion)
    {
        Server.SetBody("DravineQuindlemarchPhotoforMac.zip", zip);
        ServeManifest(ManifestOf(zip, version), signature);
    }
    // Serves a manifest signed by the vendor (or with another signature).
    void ServeManifest(const QByteArray &manifest, const QByteArray &signature = QByteArray())
    {
        Server.SetBody("DravineQuindlemarchPhotoforMac.manifest", manifest);
        Server.SetBody("DravineQuindlemarchPhotoforMac.manifest.sig",
                       signature.isNull() ? Signer.Sign(manifest) : signature);
    }
    QByteArray NewVersionZip(const QByteArray &version = kOfferedVersion)
    {
        ZipBuilder zip;
        AddProgramTree(zip, version);
        return zip.Finish();
    }
    // What lies beside the tree: nothing but the tree once an install ends.
    QStringList BesideTree() const
    {
        return QDir(Install.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir Settings;
    QTemporaryDir Install;
    QString ApplicationDir;
    QString Tree;
    LocalUpdateServer Server;
    TestSigner Signer;
    std::shared_ptr<FakeInstallTreeFs> Fs = std::make_shared<FakeInstallTreeFs>();
    UpdateContext Context;
};

} // namespace updatetest
