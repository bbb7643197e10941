#pragma once

// Helpers shared by the tests of the signature scan: the shipped header
// file, the fixture manifests, and a raw scan run into a result model the
// way the results window wires it.

#include "TestSession.h"
#include "results/model/ResultModel.h"
#include "results/model/TREEITEM.h"
#include "scan/HeaderFile.h"
#include "scan/RawFileSys.h"

#include "Fixtures.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

namespace scantest {

inline QString ShareDir()
{
    return QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME));
}

// A clean run state with the shipped built-in header lists loaded.
inline void LoadShippedLists()
{
    testsession::ResetRunState();
    ASSERT_TRUE(HeaderFile::LoadLists(testsession::Store(), ShareDir() + QStringLiteral("/HeaderFile.cfg"), QString()));
    ASSERT_GT(testsession::Store().CheckedHeaderList.size(), 110);
}

// One find as the model holds it, with the names of its folders.
struct Find
{
    qint64 Id = 0;
    quint64 Size = 0;
    QString Name;
    QString Folder;  // per-type folder
    QString Group;   // "Photos", "Audio", "Video"
    tagNTDIR Record;
};

// Every file entry of the model (the tests' own unless given), by id.
inline QHash<qint64, Find> CollectFinds(const ResultStore &store = testsession::Store())
{
    QMutexLocker lock(&store.ModelMutex);
    QHash<qint64, Find> finds;
    for (TREEITEM *item : std::as_const(store.ItemHash)) {
        const tagNTDIR &r = *item->Record;
        if (!r.IsFile())
            continue;
        Find f;
        f.Id = r.Id;
        f.Size = r.Size;
        f.Name = r.Name;
        f.Record = r;
        if (TREEITEM *folder = store.ItemHash.value(r.ParentId, nullptr)) {
            f.Folder = folder->Record->Name;
            if (TREEITEM *group = store.ItemHash.value(folder->Record->ParentId, nullptr))
                f.Group = group->Record->Name;
        }
        finds.insert(f.Id, f);
    }
    return finds;
}

// A raw scan of a whole image into a fresh model, wired as the window does:
// the two folder signals straight into the model's slots.
struct RawScanRun
{
    // session: the one whose header lists the scan uses and whose store it
    // fills (the tests' own unless given).
    explicit RawScanRun(ScanSession &scanSession = testsession::Session()) : session(scanSession) {}

    ScanSession &session;
    ResultModel model{session.Store()};
    quint64 unreadable = 0;
    QString totals;

    void Run(const QString &path, quint64 start, quint64 end, const RecogniserSet &set = RecogniserSet::BuiltIn())
    {
        model.ResetForScan();
        RawFileSys scanner(session.Parts(), set);
        scanner.SetResultModel(&model);
        QObject::connect(&scanner, &RawFileSys::CreateDirTreeRootItem, &model,
                         qOverload<>(&ResultModel::SetDirTreeItem), Qt::DirectConnection);
        QObject::connect(&scanner, &RawFileSys::AddDirToTree, &model, &ResultModel::GetDirRawRecovery,
                         Qt::DirectConnection);
        QObject::connect(&scanner, &RawFileSys::RawRecoveryWidgetVisibility,
                         [this](const QString &text) { totals = text; });
        scanner.StartScan(start, end, path);
        unreadable = scanner.UnreadableSectors();
    }

    // The raw scan of image's bytes, written whole to a private temporary
    // folder first.
    void RunOn(const QByteArray &image, const RecogniserSet &set = RecogniserSet::BuiltIn())
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("scanned.img"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(image), image.size());
        file.close();
        Run(path, 0, quint64(image.size()) / 512, set);
    }
};

} // namespace scantest
