// Leafs through the cover flow of 1,000 photo slides as a user holding the
// arrow key would, with the slide pictures decoded by the workers from JPEG
// bytes of camera size, and measures the longest gap of the GUI thread's
// event loop and the memory the run grew by.
//   coverflow_bench [SLIDES]
// Prints: "coverflow N slides, S steps in T s: P pictures made, memory +M MiB,
// longest event-loop gap G ms (W ms of it GUI work), ..., peak memory K MB"

#include "bench/GuiStallProbe.h"
#include "preview/SlidePictureLoader.h"
#include "results/views/PictureFlow.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {

long ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

QByteArray CameraJpeg()
{
    QImage photo(3000, 2000, QImage::Format_RGB32);
    QPainter p(&photo);
    for (int i = 0; i < 20; ++i)
        p.fillRect(i * 150, 0, 150, 2000, QColor::fromHsv(i * 18, 200, 220));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 85);
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int slides = argc > 1 ? qMax(1, atoi(argv[1])) : 1000;
    const QByteArray jpeg = CameraJpeg();
    std::atomic<int> made{0};
    SlidePictureLoader loader([&](qint64, const QSize &bound) {
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader reader(&buffer, "JPEG");
        reader.setScaledSize(QSize(3000, 2000).scaled(bound, Qt::KeepAspectRatio));
        ++made;
        return reader.read();
    });

    PictureFlow flow;
    flow.resize(800, 300);
    flow.setSlideSize(QSize(120, 100));
    flow.SetPictureSource({[&](qint64 id, const QSize &bound) { loader.Request(id, bound); },
                           [&] { loader.Cancel(); }});
    QObject::connect(&loader, &SlidePictureLoader::PictureReady, &flow, &PictureFlow::SetSlidePicture);
    flow.show();

    const long before = ResidentKiB();
    for (int i = 0; i < slides; ++i)
        flow.addSlide(QImage(), i + 1, QStringLiteral("IMG_%1.JPG").arg(i));

    GuiStallProbe probe(app);
    app.ResetSlowest();
    probe.Start();

    QElapsedTimer clock;
    clock.start();
    int steps = 0;
    QTimer key;
    key.setInterval(30); // a held arrow key repeats about this fast
    QObject::connect(&key, &QTimer::timeout, [&] {
        if (flow.centerIndex() >= slides - 1) {
            key.stop();
            QTimer::singleShot(500, &app, &QApplication::quit);
            return;
        }
        flow.showNext();
        ++steps;
    });
    key.start();
    app.exec();
    probe.Stop();
    loader.WaitForDone();
    const long after = ResidentKiB();
    std::printf("coverflow %d slides, %d steps in %.1f s: %d pictures made, memory +%ld MiB, %s\n", slides, steps,
                clock.elapsed() / 1000.0, made.load(), (after - before) / 1024, qPrintable(probe.Summary()));
    return 0;
}
