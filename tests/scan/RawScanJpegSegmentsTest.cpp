#include "ScanTestSupport.h"

using namespace scantest;

namespace {

QByteArray MediaFile(const char *name)
{
    QFile f(QStringLiteral(PHOTO_FIXTURE_DIR "/media/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Segment(uchar marker, const QByteArray &payload)
{
    const int length = payload.size() + 2;
    return QByteArray("\xFF", 1) + char(marker) + char(length >> 8) + char(length & 0xFF) + payload;
}

// Kilobytes of a box store as content credentials write it, with end and
// start markers of JPEGs inside its payload.
QByteArray JumbfPayload()
{
    QByteArray b("JP\0\x01\0\0\0\x01\0\0\x10\x04jumb\0\0\0\x18jumdc2pa", 28);
    for (int i = 0; b.size() < 3000; ++i)
        b += (i % 5 == 2) ? QByteArray("\xFF\xD9\xFF\xD8\xFF\xE0", 6) : QByteArray(70, char('a' + i % 26));
    return b;
}

} // namespace

// Photos carrying application segments of later standards (content
// credentials in APP11, APP10, APP15), an arithmetic-coding table or a frame
// header of another coding process: the raw scan finds each one whole, named
// by its frame size, and nothing inside them.
TEST(RawScan, JpegsWithEverySegmentKindAreFoundWhole)
{
    LoadShippedLists();
    const struct { const char *file; const char *size; } sources[] = {
        {"photo_plain.jpg", "(96x64).JPEG"},
        {"photo_exif.jpg", "(320x240).JPEG"},
        {"photo_jfif_exif.jpg", "(160x120).JPEG"},
    };
    const QByteArray segments[] = {
        Segment(0xEB, JumbfPayload()),
        Segment(0xEA, QByteArray(12, 'k')),
        Segment(0xEF, QByteArray(700, 'v')),
        Segment(0xCC, QByteArray("\x00\x13", 2)),
    };
    struct Placed { QString what; QByteArray bytes; const char *size; qint64 sector; };
    QList<Placed> files;
    for (const auto &s : sources) {
        const QByteArray file = MediaFile(s.file);
        ASSERT_GT(file.size(), 100) << s.file;
        const int afterFirst = 4 + ((uchar(file[4]) << 8) | uchar(file[5]));
        for (int i = 0; i < int(std::size(segments)); ++i) {
            QByteArray f = file;
            files.append({QStringLiteral("%1 + segment %2").arg(QLatin1String(s.file)).arg(i),
                          f.insert(afterFirst, segments[i]), s.size, 0});
        }
        QByteArray opened = file;
        files.append({QLatin1String(s.file) + QStringLiteral(" opened by APP11"), opened.insert(2, segments[0]),
                      s.size, 0});
        QByteArray frame = file;
        const int sof = frame.indexOf(QByteArray("\xFF\xC0", 2), afterFirst);
        ASSERT_GT(sof, 0) << s.file;
        frame[sof + 1] = char(0xC1);
        files.append({QLatin1String(s.file) + QStringLiteral(" with an extended frame"), frame, s.size, 0});
    }
    const QByteArray filler(2 * 512, 'Z');
    QByteArray image = filler;
    for (Placed &p : files) {
        p.sector = image.size() / 512;
        image += p.bytes;
        image += QByteArray((512 - image.size() % 512) % 512, 'Z') + filler;
    }
    RawScanRun run;
    ASSERT_NO_FATAL_FAILURE(run.RunOn(image));
    const QHash<qint64, Find> finds = CollectFinds();
    for (const Placed &p : files) {
        ASSERT_TRUE(finds.contains(p.sector)) << p.what.toStdString();
        const Find &f = finds[p.sector];
        EXPECT_EQ(f.Size, quint64(p.bytes.size())) << p.what.toStdString();
        EXPECT_TRUE(f.Name.endsWith(QLatin1String(p.size))) << p.what.toStdString() << ": " << f.Name.toStdString();
        EXPECT_EQ(f.Folder, QStringLiteral("JPEG")) << p.what.toStdString();
    }
    EXPECT_EQ(finds.size(), files.size());
    EXPECT_EQ(run.unreadable, 0u);
}

// A copy of a card that stopped inside a photo: the raw scan's find ends at
// the copy's last byte, never past it into the rest of the last sector, and
// is marked cut. A photo whose end marker is the copy's last byte is whole.
TEST(RawScan, AJpegTheSourceEndsInsideEndsThereAndIsMarkedCut)
{
    const QByteArray photo = MediaFile("photo_exif.jpg");
    ASSERT_GT(photo.size(), 10000);
    // 60 % of it, a length that ends inside a sector.
    const qsizetype cut = photo.size() * 6 / 10 / 512 * 512 + 211;
    const struct
    {
        const char *What;
        QByteArray Tail;
        bool Cut;
    } cases[] = {
        {"cut inside the photo", photo.left(cut), true},
        {"the whole photo", photo, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        LoadShippedLists();
        ASSERT_NE(c.Tail.size() % 512, 0);
        const QByteArray image = QByteArray(3 * 512, 'Z') + c.Tail;
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("copy.img")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
        file.close();
        RawScanRun run;
        run.Run(file.fileName(), 0, (quint64(image.size()) + 511) / 512);
        const QHash<qint64, Find> finds = CollectFinds();
        ASSERT_TRUE(finds.contains(3));
        EXPECT_EQ(finds[3].Size, quint64(c.Tail.size()));
        EXPECT_EQ(finds[3].Record.Damaged, c.Cut ? DamageMarks::Doubted : DamageMarks::None);
    }
}
