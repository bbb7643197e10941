#include "MemoryDevice.h"
#include "TestBytes.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kJpeg = 16;
const QByteArray kSoi("\xFF\xD8", 2);
const QByteArray kEoi("\xFF\xD9", 2);

QByteArray App0()
{
    return Segment(0xE0, QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
}

// Start of scan, some entropy-coded bytes (with a stuffed FF 00) and the end.
QByteArray ScanAndEnd()
{
    return Segment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6)) + QByteArray("\x12\x34\xFF\x00\x56", 5)
           + kEoi;
}

Parsed ParseBytes(const QByteArray &bytes, quint64 sector = 0)
{
    MemoryDevice d;
    d.bytes = bytes;
    return ParseWith(kJpeg, d, sector);
}

// A JPEG written by imagemagick into a private folder, with extra arguments
// (such as -interlace); empty when imagemagick failed.
QByteArray ImagemagickJpeg(const QStringList &extra)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    QTemporaryDir dir;
    if (convert.isEmpty() || !dir.isValid())
        return QByteArray();
    const QString out = dir.filePath(QStringLiteral("made.jpg"));
    QProcess p;
    p.start(convert, QStringList{QStringLiteral("-size"), QStringLiteral("300x200"), QStringLiteral("-seed"),
                                 QStringLiteral("7"), QStringLiteral("plasma:red-blue"), QStringLiteral("-quality"),
                                 QStringLiteral("80")}
                         + extra + QStringList{out});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QByteArray();
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where the segment after the first one (the one behind FF D8) starts.
int AfterFirstSegment(const QByteArray &file)
{
    return 4 + ((uchar(file[4]) << 8) | uchar(file[5]));
}

} // namespace

// Files as imagemagick and exiftool write them: the exact size, the EXIF
// thumbnail as the first preview (inside the file, never its end), the name.
TEST(JpegRecogniser, RealFilesGiveExactSizeThumbnailAndName)
{
    const struct { const char *file; const char *name; const char *digits; bool thumb; } cases[] = {
        {"photo_exif.jpg", "(Jun 15, 2021 10-30 AM)Fixture Optics FX-100 Mark II(320x240)", "20210615103000", true},
        {"photo_jfif_exif.jpg", "(Feb 29, 2020 11-59 PM)Sample Camera Works SCW 7(160x120)", "20200229235958", true},
        {"photo_plain.jpg", "(96x64)", "", false},
    };
    for (const auto &c : cases) {
        for (quint32 sectorSize : {512u, 2048u}) {
            const QByteArray file = ReadFixture(QStringLiteral("media/") + c.file);
            ASSERT_FALSE(file.isEmpty()) << c.file;
            MemoryDevice d;
            d.sectorSize = sectorSize;
            // The file at sector 3, filler around it.
            d.bytes = Filler(3 * int(sectorSize), 5) + file + Filler(70000, 6);
            const Parsed p = ParseWith(kJpeg, d, 3);
            ASSERT_TRUE(p.ok) << c.file;
            EXPECT_EQ(p.record.Size, quint64(file.size())) << c.file;
            EXPECT_EQ(p.info, QString::fromLatin1(c.name)) << c.file;
            EXPECT_EQ(p.record.DateText, QByteArray(c.digits)) << c.file;
            EXPECT_EQ(p.skip, 1);
            if (c.thumb) {
                const quint64 at = p.record.Preview1Offset, len = p.record.Preview1Length;
                ASSERT_GT(at, 0u);
                ASSERT_LT(at + len, p.record.Size);
                EXPECT_EQ(file.mid(int(at), 3), QByteArray("\xFF\xD8\xFF", 3));
                EXPECT_EQ(file.mid(int(at + len) - 2, 2), kEoi);
            } else {
                EXPECT_EQ(p.record.Preview1Offset, 0u);
                EXPECT_EQ(p.record.Preview1Length, quint32(file.size()));
            }
            EXPECT_EQ(p.record.Preview2Length, 0u);
        }
    }
}

TEST(JpegRecogniser, SimpleJfifFile)
{
    const QByteArray file = kSoi + App0() + Segment(0xDB, QByteArray(65, '\x01')) + FrameHeader(4000, 3000)
                            + Segment(0xC4, QByteArray(20, '\x02')) + ScanAndEnd();
    const Parsed p = ParseBytes(file + Filler(2000));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.record.Preview1Offset, 0u);
    EXPECT_EQ(p.record.Preview1Length, quint32(file.size()));
    EXPECT_EQ(p.info, QStringLiteral("(4000x3000)"));
    EXPECT_TRUE(p.record.DateText.isEmpty());
}

TEST(JpegRecogniser, StartsOtherThanApplicationOrExifAreRefused)
{
    for (uchar fourth : {0xDB, 0xC0, 0xC4, 0xDA, 0xD9, 0xFF, 0x00}) {
        QByteArray file = kSoi + QByteArray("\xFF", 1) + char(fourth) + QByteArray("\x00\x10", 2) + Filler(600);
        const Parsed p = ParseBytes(file);
        EXPECT_FALSE(p.ok) << int(fourth);
        EXPECT_EQ(p.skip, 0) << int(fourth);
    }
    EXPECT_FALSE(ParseBytes(QByteArray()).ok);
    EXPECT_FALSE(ParseBytes(Filler(1024)).ok);
}

TEST(JpegRecogniser, UnlistedMarkerOrFillByteEndsTheWalkOneFurther)
{
    const QByteArray head = kSoi + App0() + FrameHeader(10, 0);
    for (const QByteArray &stop : {Segment(0xC8, QByteArray(8, 'a')), Segment(0xD8, QByteArray(8, 'a')),
                                   QByteArray("\xFF\xFF\xDA", 3)}) {
        const Parsed p = ParseBytes(head + stop + ScanAndEnd() + Filler(1000));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, quint64(head.size()) + 1);
        EXPECT_TRUE(p.info.isEmpty()); // a height of 0 gives no dimension text
    }
}

TEST(JpegRecogniser, NoEndMarkerWithinThirtyMegabytes)
{
    const QByteArray head = kSoi + App0() + Segment(0xDA, QByteArray(6, '\x01'));
    const quint64 sosAt = quint64(head.size()) - 10;
    QByteArray device = head;
    device.append(QByteArray(31 << 20, '\0'));
    const Parsed p = ParseBytes(device);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, sosAt + 2 + (30u << 20) + 1);
}

// A file cut off by the end of the device ends there: the search for its end
// marker must not stretch it over bytes the device does not have.
TEST(JpegRecogniser, FileCutOffByTheDeviceEndEndsThere)
{
    const QByteArray head = kSoi + App0() + Segment(0xDA, QByteArray(6, '\x01'));
    for (int data : {100, (1 << 20) - 8, (1 << 20) + 300, (3 << 20) + 8}) {
        const QByteArray device = head + QByteArray(data, '\x11');
        const Parsed p = ParseBytes(device);
        ASSERT_TRUE(p.ok) << data;
        EXPECT_EQ(p.record.Size, quint64(device.size())) << data;
        EXPECT_EQ(p.record.Preview1Length, quint32(device.size())) << data;
    }
    // A segment whose length runs past the device end ends at the end too.
    const QByteArray cut = kSoi + App0() + QByteArray("\xFF\xDB\x7F\xFF", 4) + QByteArray(600, '\x22');
    const Parsed p = ParseBytes(cut);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(cut.size()));
}

TEST(JpegRecogniser, EndMarkerAcrossTwoSearchWindows)
{
    // The search starts right behind the marker; the first window's last
    // byte is the FF of the end marker.
    const QByteArray head = kSoi + App0() + Segment(0xDA, QByteArray(6, '\x01'));
    const int ffAt = head.size() - 10 + 2 + (1 << 20) - 1;
    QByteArray device = head + QByteArray(ffAt - head.size(), '\x11') + kEoi + Filler(2048);
    const Parsed p = ParseBytes(device);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(ffAt) + 2);
}

TEST(JpegRecogniser, ExifTagsCameraTextLimitsAndBigEndian)
{
    const QByteArray date("2010:01:05 10:23:45\0", 20);
    const QByteArray longMake = QByteArray(130, 'M') + '\0';
    const QByteArray make("Canon\0", 6), model("Canon EOS 5D\0", 13);
    const struct { QByteArray make, model; const char *camera; } cases[] = {
        {make, model, "Canon Canon EOS 5D"},
        {longMake, model, "Canon EOS 5D"},               // the make is left out
        {make, QByteArray(121, 'x') + '\0', "Canon "},  // 6 + 122 > 127: the model is left out
        {make, QByteArray(120, 'x') + '\0', nullptr},   // 6 + 121 = 127: taken
    };
    for (bool be : {false, true}) {
        for (const auto &c : cases) {
            const QByteArray tiff = Tiff({{0x010F, 2, quint32(c.make.size()), c.make},
                                          {0x0110, 2, quint32(c.model.size()), c.model},
                                          {0x0132, 2, 20, date}},
                                         be);
            const QByteArray file = kSoi + ExifSegment(tiff) + FrameHeader(640, 480) + ScanAndEnd();
            const Parsed p = ParseBytes(file + Filler(100));
            ASSERT_TRUE(p.ok);
            EXPECT_EQ(p.record.Size, quint64(file.size()));
            const QString camera = c.camera ? QString::fromLatin1(c.camera)
                                            : QStringLiteral("Canon ") + QString(120, QLatin1Char('x'));
            EXPECT_EQ(p.info, QStringLiteral("(Jan 05, 2010 10-23 AM)") + camera + QStringLiteral("(640x480)"));
            EXPECT_EQ(p.record.DateText, QByteArray("20100105102345"));
        }
    }
}

TEST(JpegRecogniser, UnparsableDateAndOddDimensions)
{
    const QByteArray tiff = Tiff({{0x0132, 2, 8, QByteArray("garbage\0", 8)}}, false);
    const QByteArray file = kSoi + ExifSegment(tiff) + FrameHeader(10000, 20) + ScanAndEnd();
    const Parsed p = ParseBytes(file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.info, QStringLiteral("()"));
}

TEST(JpegRecogniser, TwoEmbeddedJpegsInExifAndOneInPhotoshopSegment)
{
    const QByteArray thumb = kSoi + App0() + QByteArray(40, '\x21') + kEoi;
    const QByteArray second = kSoi + App0() + QByteArray(60, '\x22') + kEoi;
    const QByteArray exif = ExifSegment(Tiff({}, false) + thumb + second);
    QByteArray file = kSoi + exif;
    const int thumbAt = file.indexOf(thumb), secondAt = file.indexOf(second);
    Parsed p = ParseBytes(file + FrameHeader(8, 8) + ScanAndEnd());
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Preview1Offset, quint64(thumbAt));
    EXPECT_EQ(p.record.Preview1Length, quint32(thumb.size()));
    EXPECT_EQ(p.record.Preview2Offset, quint64(secondAt));
    EXPECT_EQ(p.record.Preview2Length, quint32(second.size()));

    const QByteArray psd = Segment(0xED, QByteArray("Photoshop 3.0\0", 14) + QByteArray(700, '\x33') + second);
    file = kSoi + App0() + psd;
    const int psdThumbAt = file.indexOf(second);
    file += FrameHeader(8, 8) + ScanAndEnd();
    p = ParseBytes(file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.record.Preview2Offset, quint64(psdThumbAt));
    EXPECT_EQ(p.record.Preview2Length, quint32(second.size()));
    EXPECT_EQ(p.record.Preview1Offset, 0u);
    EXPECT_EQ(p.record.Preview1Length, quint32(file.size()));
}

// A thumbnail whose end is missing is no preview: the file itself is.
TEST(JpegRecogniser, ThumbnailWithoutEndIsNoPreview)
{
    const QByteArray exif = ExifSegment(Tiff({}, false) + kSoi + QByteArray("\xFF\xE0", 2) + QByteArray(50, 'q'));
    const QByteArray file = kSoi + exif + ScanAndEnd();
    const Parsed p = ParseBytes(file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Preview1Offset, 0u);
    EXPECT_EQ(p.record.Preview1Length, quint32(file.size()));
}

TEST(JpegRecogniser, UnreadableExifSegment)
{
    // Behind an application segment the file ends with the EXIF segment.
    const QByteArray exif = ExifSegment(Tiff({}, false) + QByteArray(1500, 'e'));
    MemoryDevice d;
    d.bytes = kSoi + App0() + exif + ScanAndEnd();
    d.unreadableFrom = 1024;
    Parsed p = ParseWith(kJpeg, d);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(2 + App0().size() + exif.size()));
    // First in the file, nothing was recognised.
    d.bytes = kSoi + exif + ScanAndEnd();
    p = ParseWith(kJpeg, d);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.skip, 0);
}

// Hostile lengths and counts end the walk at once or after its cap.
TEST(JpegRecogniser, HostileFieldsEndWithoutCrashOrHang)
{
    // Zero-length segments one after another: the walk moves on and stops.
    QByteArray zeros = kSoi + App0();
    for (int i = 0; i < 200000; ++i)
        zeros += QByteArray("\xFF\xFE\x00\x00", 4);
    Parsed p = ParseBytes(zeros);
    EXPECT_TRUE(p.ok);
    EXPECT_LE(p.record.Size, quint64(zeros.size()));

    // An EXIF directory with 65535 entries and values far outside.
    QByteArray tiff = Tiff({{0x010F, 2, 0xFFFFFFFF, QByteArray()}, {0x0132, 12, 0x7FFFFFFF, QByteArray()}}, true);
    tiff.replace(8, 2, U16(0xFFFF, true));
    p = ParseBytes(kSoi + ExifSegment(tiff) + ScanAndEnd());
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.info.isEmpty());

    // Garbage (no FF byte) behind valid magic bytes: the first segment's
    // length is taken, and the walk ends one byte behind that segment.
    for (const char *start : {"\xFF\xD8\xFF\xE0", "\xFF\xD8\xFF\xE1", "\xFF\xD8\xFF\xED"}) {
        const QByteArray garbage = QByteArray(start, 4) + Filler(100000, 9);
        p = ParseBytes(garbage);
        ASSERT_TRUE(p.ok) << start;
        const quint64 length = quint8(garbage[4]) << 8 | quint8(garbage[5]);
        EXPECT_EQ(p.record.Size, 4 + length + 1) << start;
    }
}

TEST(JpegRecogniser, TruncatedFiles)
{
    const QByteArray file = ReadFixture(QStringLiteral("media/photo_exif.jpg"));
    ASSERT_FALSE(file.isEmpty());
    for (int cut : {4, 100, 2000, 9000, int(file.size()) - 1}) {
        MemoryDevice d;
        d.bytes = file.left(cut);
        const Parsed p = ParseWith(kJpeg, d);
        if (p.ok) {
            EXPECT_GE(p.record.Size, quint64(qMin(cut, 100)));
        }
    }
}

TEST(JpegRecogniser, StopRequest)
{
    MemoryDevice d;
    d.bytes = kSoi + App0() + Segment(0xDA, QByteArray(6, '\x01')) + QByteArray(8 << 20, '\0');
    bool abort = true;
    Parsed p = ParseWith(kJpeg, d, 0, &abort);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(d.reads, 0);

    // Raised once the walk runs: recognised, with the position reached.
    abort = false;
    d.reads = 0;
    ParserContext ctx = d.Context(0, nullptr);
    int reads = 0;
    ctx.abortRequested = [&reads] { return ++reads > 3; };
    tagNTDIR rec;
    char skip = 0;
    EXPECT_EQ(ParserTable::Run(kJpeg, ctx, &rec, &skip, 0), ParseOutcome::Accepted);
    EXPECT_LT(d.reads, 6);
    EXPECT_LT(rec.Size, quint64(2 << 20));
}

// Files whose segments carry application data of later standards (content
// credentials in APP11, vendor data in APP10 and APP15), an arithmetic-coding
// table or a frame of another coding process: each is walked to its end
// marker and found whole, its frame size kept.
TEST(JpegRecogniser, EveryApplicationSegmentAndFrameKindIsSteppedOver)
{
    const struct { const char *name; QByteArray file; const char *size; } sources[] = {
        {"baseline", ImagemagickJpeg({QStringLiteral("-strip")}), "(300x200)"},
        {"progressive", ImagemagickJpeg({QStringLiteral("-strip"), QStringLiteral("-interlace"), QStringLiteral("Plane")}),
         "(300x200)"},
        {"exif thumbnail", ReadFixture(QStringLiteral("media/photo_exif.jpg")), "(320x240)"},
        {"jfif then exif", ReadFixture(QStringLiteral("media/photo_jfif_exif.jpg")), "(160x120)"},
    };
    // A box store as content credentials write it: a superbox header, then
    // kilobytes of payload that hold end and start markers of their own.
    QByteArray jumbf = U32(4100, true) + QByteArray("jumb", 4) + U32(24, true) + QByteArray("jumdc2pa\0", 9);
    for (int i = 0; jumbf.size() < 4000; ++i)
        jumbf += (i % 7 == 3) ? QByteArray("\xFF\xD9\xFF\xD8", 4) : Filler(61, unsigned(i + 40));
    const struct { const char *name; QByteArray segment; } inserted[] = {
        {"APP10", Segment(0xEA, QByteArray("AROT\0\0\0\0\0\x01", 10))},
        {"APP11", Segment(0xEB, QByteArray("JP\0\x01\0\0\0\x01", 8) + jumbf)},
        {"APP15", Segment(0xEF, Filler(300, 3))},
        {"DAC", Segment(0xCC, QByteArray("\x00\x13\x10\x13", 4))},
    };
    for (const auto &src : sources) {
        ASSERT_GT(src.file.size(), 100) << src.name << ": imagemagick or the media fixtures are missing";
        QList<QPair<QString, QByteArray>> files;
        const int after = AfterFirstSegment(src.file);
        for (const auto &ins : inserted) {
            QByteArray f = src.file;
            files.append({QStringLiteral("%1 + %2").arg(QLatin1String(src.name), QLatin1String(ins.name)),
                          f.insert(after, ins.segment)});
        }
        // An application segment of its own opens the file.
        QByteArray opened = src.file;
        files.append({QLatin1String(src.name) + QStringLiteral(" opened by APP11"),
                      opened.insert(2, inserted[1].segment)});
        // The frame header turned into one of another coding process
        // (extended sequential, or progressive with arithmetic coding).
        QByteArray frame = src.file;
        const int sof0 = frame.indexOf(QByteArray("\xFF\xC0", 2), after);
        const int sof2 = frame.indexOf(QByteArray("\xFF\xC2", 2), after);
        const int sof = sof0 >= 0 && (sof2 < 0 || sof0 < sof2) ? sof0 : sof2;
        ASSERT_GT(sof, 0) << src.name;
        frame[sof + 1] = char(frame[sof + 1] == '\xC0' ? 0xC1 : 0xCA);
        files.append({QLatin1String(src.name) + QStringLiteral(" with another frame kind"), frame});

        for (const auto &f : files) {
            const QString what = f.first;
            MemoryDevice d;
            d.bytes = Filler(2 * 512, 5) + f.second + Filler(40000, 6);
            const Parsed p = ParseWith(kJpeg, d, 2);
            ASSERT_TRUE(p.ok) << what.toStdString();
            EXPECT_EQ(p.record.Size, quint64(f.second.size())) << what.toStdString();
            EXPECT_EQ(p.skip, 1) << what.toStdString() << ": the end marker was not reached";
            EXPECT_TRUE(p.info.endsWith(QLatin1String(src.size))) << what.toStdString() << ": " << p.info.toStdString();
        }
    }
}
