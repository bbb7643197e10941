// Saves many small signature finds through the saving thread with the saving
// dialog on screen (offscreen platform), wired as the results window wires
// it, and prints how long after the saver's last file the dialog is done,
// and how the GUI thread fared meanwhile.
//
//   saving_dialog_bench [FILES] [DESTINATION-PARENT]   (default 100000, /dev/shm or the temp folder)

#include "GuiStallProbe.h"

#include "widgets/AppServices.h"
#include "device/ReadDeviceSectors.h"
#include "platform/linux/LinuxPlatform.h"
#include "recover/QSavingFilesThread.h"
#include "results/model/TREEITEM.h"
#include "results/window/QSavingProgress.h"
#include "scan/ScanSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {

// The session of the save (its model holds the entries).
ScanSession &BenchSession()
{
    static ScanSession session;
    return session;
}

constexpr int SourceSectors = 2048;

void AddEntry(qint64 id, qint64 parent, const QString &name, quint8 flags, quint64 sector, quint64 size,
              quint8 state)
{
    tagNTDIR r;
    r.Id = id;
    r.ParentId = parent;
    r.Flags = flags;
    r.Location = sector;
    r.Size = size;
    r.CheckState1 = state;
    r.FoundBySignature = 1;
    QString holderName = name;
    auto *item = new TREEITEM(&r, holderName);
    BenchSession().Store().ItemHash.insert(id, item);
    BenchSession().Store().ChildrenHash.insert(parent, item);
}

// A signature scan's result: root 2, one type folder, files of 600 bytes to
// 4 KiB at sectors of a small source.
void BuildModel(int files)
{
    AddEntry(2, 0, QStringLiteral("root"), EntryFlags::Folder, 0, 0, CheckStates::Partly);
    AddEntry(100, 2, QStringLiteral("JPEG"), EntryFlags::Folder, 0, 0, CheckStates::Partly);
    for (int i = 0; i < files; ++i)
        AddEntry(1000 + i, 100, QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0')), EntryFlags::File,
                 quint64(i % (SourceSectors - 8)), 600 + quint64(i % 3500), CheckStates::Checked);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    AppServices::Install(LinuxPlatform::Make());
    const int files = argc > 1 ? qMax(100, QByteArray(argv[1]).toInt()) : 100000;
    QString parent = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (parent.isEmpty())
        parent = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir work(parent + QStringLiteral("/saving_dialog_bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "saving_dialog_bench: no temporary folder in %s\n", qPrintable(parent));
        return 1;
    }
    const QString source = work.filePath(QStringLiteral("source.img"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray bytes(SourceSectors * 512, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7 + i / 512) & 0xff);
        f.write(bytes);
    }
    const QString destination = work.filePath(QStringLiteral("out"));
    QDir().mkpath(destination);

    g_SectorSize = 512;
    BuildModel(files);

    QSavingProgress dialog;
    QSavingFilesThread thread(BenchSession());
    VOLUMEINFO volume;
    volume.MediaKind = MediaKindCode::ImageFixedDisk;

    QElapsedTimer clock;
    std::atomic<qint64> saverDoneNs{-1};
    qint64 dialogDoneNs = -1;
    int shownCount = -1;
    QObject::connect(&thread, &QSavingFilesThread::HideSavingFilesWidget, &thread,
                     [&] { saverDoneNs = clock.nsecsElapsed(); }, Qt::DirectConnection);
    // As the results window wires the save to its dialog: the dialog follows
    // the thread's status until the save ends.
    QObject::connect(&thread, &QSavingFilesThread::HideSavingFilesWidget, &dialog, [&] { dialog.Unfollow(); });
    QObject::connect(&thread, &QSavingFilesThread::ToolBarOptionsForSaving, &dialog, [&] {
        shownCount = dialog.prgBarMain->value();
        dialog.hide();
        dialogDoneNs = clock.nsecsElapsed();
        QCoreApplication::quit();
    });

    dialog.Follow(&thread.Status());
    dialog.prgBarMain->setMaximum(files);
    dialog.prgBarTemp->setMaximum(100);
    dialog.show();
    QCoreApplication::processEvents();

    GuiStallProbe probe(app);
    probe.Start();
    clock.start();
    if (!thread.StartSaving(source, destination, &volume)) {
        std::fprintf(stderr, "saving_dialog_bench: the save did not start\n");
        return 1;
    }
    QCoreApplication::exec();
    probe.Stop();
    thread.wait();

    const double saver = double(saverDoneNs.load()) / 1e9;
    const double done = double(dialogDoneNs) / 1e9;
    std::printf("%s\n", qPrintable(probe.Summary()));
    std::printf("saving dialog: %u of %d files saved in %.3f s; the dialog was done %.3f s after the saver "
                "(it showed %d saved)\n",
                g_RecoveredFileCount.load(), files, saver, done - saver, shownCount);
    return g_RecoveredFileCount.load() == quint32(files) ? 0 : 1;
}
