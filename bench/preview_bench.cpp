// Thumbnails of 1,000 photo finds: the preview worker copies, decodes and
// scales each find of a card image while the GUI thread's event loop runs
// and places every thumbnail in a list view. Prints the time, then on the
// same last line the longest gap of the event loop, the GUI thread's own work
// in it, the median gap and the peak memory.
//
//   preview_bench PHOTO [--count N] [--size S]
// PHOTO: a JPEG (or any picture) placed N times on a card image in the
// system's temporary folder; S: the thumbnail side (default 62).

#include "bench/GuiStallProbe.h"
#include "formats/tagNTDIR.h"
#include "platform/linux/LibRawDecoder.h"
#include "platform/linux/LinuxDestinationFs.h"
#include "preview/PreviewEngine.h"
#include "preview/QPreviewThread.h"

#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: preview_bench PHOTO [--count N] [--size S]\n");
        return 2;
    }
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
