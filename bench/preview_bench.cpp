// Previews while the GUI thread's event loop runs; prints the time, then on
// the same last line the longest gap of the event loop, the GUI thread's own
// work in it, its slowest single event, the median gap and the peak memory.
//
//   preview_bench PHOTO [--count N] [--size S]
// Thumbnails of N (1,000) photo finds: the preview worker copies, decodes
// and scales each find of a card image and the GUI thread places every
// thumbnail in a list view. PHOTO: a JPEG (or any picture) placed N times on
// a card image in the system's temporary folder; S: the thumbnail side
// (default 62).
//
//   preview_bench --split-movie [--gib G]
// The quick preview of a split camera movie of G (2) GiB on a card image (a
// sparse file in the system's temporary folder), asked of a results window
// as a selection asks for it: ends when the player gets its copy.

#include "bench/GuiStallProbe.h"
#include "device/VOLUMEINFO.h"
#include "formats/tagNTDIR.h"
#include "platform/PlatformServices.h"
#include "platform/fake/FakeQuickPreviewPlayer.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LibRawDecoder.h"
#include "platform/linux/LinuxDestinationFs.h"
#include "preview/PreviewEngine.h"
#include "preview/QPreviewThread.h"
#include "results/model/TREEITEM.h"
#include "results/window/ScanResults.h"
#include "results/window/GlobalApp.h"
#include "widgets/AppServices.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void Put32BigEndian(QByteArray &bytes, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (24 - 8 * i));
}

// A card image whose camera movie keeps `mediaBytes` of media data before
// its header (sparse: only the atoms' heads are written); returns the find.
tagNTDIR WriteSplitMovieCard(const QString &path, quint64 mediaBytes)
{
    const quint64 mediaSector = 64;
    const quint64 headerSector = mediaSector + mediaBytes / 512;
    QByteArray header(10 * 512, 'h');
    Put32BigEndian(header, 24, 1000); // "ftyp" and an atom of 1,000 bytes
    const quint32 pointer = quint32(mediaBytes + 17); // where the camera says its media data is
    for (int i = 0; i < 4; ++i)
        header[1886 + i] = char(pointer >> (8 * i));
    QByteArray media(4096, 'm');
    Put32BigEndian(media, 0, quint32(mediaBytes));
    media.replace(4, 4, "mdat");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(headerSector * 512 + (1 << 20))))
        return {};
    f.seek(qint64(mediaSector * 512));
    f.write(media);
    f.seek(qint64(headerSector * 512));
    f.write(header);
    tagNTDIR r;
    r.Flags = EntryFlags::File;
    r.Id = 4242;
    r.Location = headerSector;
    r.Size = 1024 + mediaBytes;
    r.SpecialSave = 1;
    r.MovieKind = 1;
    r.Name = QStringLiteral("MVI_0001.MOV");
    return r;
}

int SplitMovieRun(TimedApplication &app, const QStringList &args)
{
    int gib = 2;
    for (int i = 2; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--gib"))
            gib = args[i + 1].toInt();
    if (gib <= 0 || gib > 3) {
        std::fprintf(stderr, "--gib takes 1 to 3 (the data atom's size is 32 bits)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card.img"));
    const quint64 mediaBytes = quint64(gib) << 30;
    const tagNTDIR movie = WriteSplitMovieCard(card, mediaBytes);
    if (movie.Id == 0) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(card));
        return 2;
    }

    // The machine's sector reads and destination layer, as the program has
    // them; the player only records what it is asked to play. The settings
    // are a private folder's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const PlatformServices machine = LinuxPlatform::Make();
    PlatformServices services;
    services.Sectors = machine.Sectors;
    services.Destination = machine.Destination;
    AppServices::Install(services);
    FakeQuickPreviewPlayer player;
    AppServices::SetPlayer(&player);
    GlobalApp &global = GlobalApp::Instance();
    global.FileUtilPath = QStringLiteral("/opt/share/FileUtil");
    int result = 1;
    {
        ScanResults window;
        window.ResetScanView();
        global.ShowPreviewNotice = false; // the notice would wait for the user
        auto volume = std::make_shared<VOLUMEINFO>();
        volume->MediaKind = MediaKindCode::ImageRemovableDisk;
        volume->Removable = true;
        volume->SetDevicePath(card);
        volume->SectorSize = 512;
        volume->SizeBytes = quint64(QFileInfo(card).size());
        volume->SectorCount = volume->SizeBytes / 512;
        window.SetScanVolume(volume);
        {
            QMutexLocker lock(&global.ModelMutex);
            QString name = movie.Name;
            global.ItemHash.insert(movie.Id, new TREEITEM(&movie, name));
        }
        window.resize(1100, 720);
        window.show();
        QCoreApplication::processEvents();

        // A loop of its own: quitting the application would close the
        // window, which asks whether to keep the scan.
        GuiStallProbe probe(app);
        QEventLoop loop;
        QElapsedTimer clock;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!player.Starts.isEmpty() || clock.elapsed() > 600000)
                loop.quit();
        });
        if (!window.PreviewThread) {
            std::fprintf(stderr, "the results window has no preview worker\n");
            return 2;
        }
        app.ResetSlowest();
        probe.Start();
        clock.start();
        poll.start(1);
        // As a selection of the movie's row asks for it: inside an event.
        QTimer::singleShot(0, &window, [&] { window.PreviewVideoFile(movie.Id, movie.Name); });
        loop.exec();
        const double seconds = clock.elapsed() / 1000.0;
        probe.Stop();
        const qint64 copied =
            player.Starts.isEmpty() ? -1 : QFileInfo(player.Starts.first().Arguments.value(1)).size();
        std::printf("quick preview of a %d GiB split movie in %.2f s: copy of %lld bytes, %s\n", gib, seconds,
                    static_cast<long long>(copied), qPrintable(probe.Summary()));
        std::fflush(stdout);
        result = copied > 0 ? 0 : 1;
    }
    global.ResetRunState();
    AppServices::SetPlayer(nullptr);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: preview_bench PHOTO [--count N] [--size S]\n"
                             "       preview_bench --split-movie [--gib G]\n");
        return 2;
    }
    if (args[1] == QLatin1String("--split-movie"))
        return SplitMovieRun(app, args);
    int count = 1000;
    int side = 62;
    for (int i = 2; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--count"))
            count = args[i + 1].toInt();
        if (args[i] == QLatin1String("--size"))
            side = args[i + 1].toInt();
    }
    QFile photo(args[1]);
    if (!photo.open(QIODevice::ReadOnly) || count <= 0 || side <= 0) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 2;
    }
    const QByteArray bytes = photo.readAll();
    const qint64 slot = (bytes.size() + 511) / 512 * 512 + 512;

    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card.img"));
    QList<tagNTDIR> finds;
    {
        QFile out(card);
        if (!out.open(QIODevice::WriteOnly))
            return 2;
        for (int i = 0; i < count; ++i) {
            out.seek(qint64(i) * slot);
            out.write(bytes);
            tagNTDIR r;
            r.Flags = EntryFlags::File;
            r.Id = i + 1;
            r.Location = quint64(qint64(i) * slot / 512);
            r.Size = quint64(bytes.size());
            r.Preview1Length = quint32(bytes.size());
            r.Name = QStringLiteral("IMG_%1.JPG").arg(i);
            finds << r;
        }
        out.resize(qint64(count) * slot);
    }

    LinuxDestinationFs fs;
    PreviewEngine engine(fs, dir.path(), std::make_shared<LibRawDecoder>());
    PreviewSource source;
    source.DevicePath = card;
    engine.SetSource(source);
    QPreviewThread worker(engine);

    QListWidget list;
    list.setViewMode(QListView::IconMode);
    list.setIconSize(QSize(side, side));
    for (const tagNTDIR &r : finds)
        list.addItem(r.Name);
    // Shown, so placed thumbnails are painted as in the results window. The
    // first paint of the process loads the fonts; it happens before the
    // measured part, as the results window is up long before thumbnails.
    list.resize(800, 600);
    list.show();
    QCoreApplication::processEvents();

    GuiStallProbe probe(app);
    int placed = 0;
    QObject::connect(&worker, &QPreviewThread::ThumbnailReady, &list, [&](quint64, qint64 id, QImage image) {
        if (QListWidgetItem *item = list.item(int(id - 1)); item && !image.isNull())
            item->setIcon(QIcon(QPixmap::fromImage(image)));
        if (++placed == count)
            app.quit();
    }, Qt::QueuedConnection);

    QElapsedTimer clock;
    clock.start();
    app.ResetSlowest();
    probe.Start();
    QPreviewThread::Options options;
    options.Bound = QSize(side, side);
    worker.RequestThumbnails(finds, options, 1);
    app.exec();
    const double seconds = clock.elapsed() / 1000.0;
    probe.Stop();
    worker.Stop();
    std::printf("thumbnails %d in %.2f s: %.0f a second, %s\n", placed, seconds, placed / seconds,
                qPrintable(probe.Summary()));
    return placed == count ? 0 : 1;
}
