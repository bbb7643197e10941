#pragma once

// What the tests of the advanced settings and the preferences share: a clean
// run state with the shipped header lists, a user header file of their own,
// a private settings store, and images of a made-up file format.

#include "../ModalWatcher.h"
#include "SettingsFolder.h"
#include "../../scan/ScanTestSupport.h"

#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"
#include "scan/UserHeaderStore.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class SettingsTestEnv : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    GlobalApp &app = GlobalApp::Instance();
    QString builtIn = scantest::ShareDir() + QStringLiteral("/HeaderFile.cfg");
    QString user;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsFolder::Use(dir.filePath(QStringLiteral("config")));
        app.ResetRunState();
        app.HeaderFilePath = builtIn;
        user = dir.filePath(QStringLiteral("UserHeaderFile.cfg"));
        ASSERT_TRUE(HeaderFile::LoadLists(app.Store(), builtIn, user));
    }
    void TearDown() override
    {
        SettingsFolder::UseProgramFolder();
        app.WorkerBusy = false;
        app.ResetRunState();
    }

    std::unique_ptr<UserHeaderStore> Store() { return std::make_unique<UserHeaderStore>(app.Store(), builtIn, user); }

    // Seeded filler that starts no sector with a known signature; files of a
    // made-up format placed on sector boundaries. Returns the image's path.
    QString MakeImage(const QString &name, const QList<QPair<int, QByteArray>> &files, int sectors)
    {
        QRandomGenerator random(4242);
        QByteArray bytes(sectors * 512, '\0');
        for (int i = 0; i < bytes.size(); i += 4) {
            const quint32 v = random.generate();
            memcpy(bytes.data() + i, &v, 4);
        }
        for (int s = 0; s < sectors; ++s)
            bytes[s * 512] = 0x5F; // no built-in signature starts with '_'
        for (const auto &[sector, content] : files)
            bytes.replace(sector * 512, content.size(), content);
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // A file of the made-up format: its magic at an offset, then noise.
    static QByteArray MadeUpFile(const QByteArray &magic, int offset, int size, quint32 seed)
    {
        QRandomGenerator random(seed);
        QByteArray b(size, '\0');
        for (char &c : b)
            c = char(random.bounded(256));
        b[0] = 0x5F;
        b.replace(offset, magic.size(), magic);
        return b;
    }

    // The sectors of the raw finds of a scan of [first, end) of an image.
    QList<quint64> ScanFinds(const QString &image, quint64 first, quint64 end, const QString &folder = QString())
    {
        app.ReleaseResultModel(); // the finds of this scan alone
        scantest::RawScanRun run(app.Session());
        run.Run(image, first, end);
        QList<quint64> sectors;
        for (const scantest::Find &f : scantest::CollectFinds(app.Store()))
            if (folder.isEmpty() || f.Folder == folder)
                sectors << f.Record.Location;
        std::sort(sectors.begin(), sectors.end());
        return sectors;
    }
};
