#include "MemoryDevice.h"
#include "RawFileBuilders.h"
#include "TiffAssembler.h"

#include <gtest/gtest.h>

// The format rules that decide between recognising and refusing, and the
// size rules beyond the plain layouts of the built files.
namespace {

Parsed Parse(int typeId, const QByteArray &bytes, quint8 mode = 0)
{
    MemoryDevice d;
    d.bytes = bytes;
    Parsed p;
    const ParserContext ctx = d.Context(0, &p.info);
    p.ok = ParserTable::Run(typeId, ctx, &p.record, &p.skip, mode) == ParseOutcome::Accepted;
    return p;
}

QByteArray Replaced(QByteArray bytes, const QByteArray &from, const QByteArray &to)
{
    const int at = int(bytes.indexOf(from));
    EXPECT_GE(at, 0) << from.constData();
    if (at >= 0)
        bytes.replace(at, int(to.size()), to);
    return bytes;
}

QByteArray Be32(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

} // namespace

TEST(CameraRawEdgeCases, IdentityTestsRefuseLookAlikes)
{
    const struct
    {
        const char *what;
        int typeId;
        QByteArray bytes;
    } refused[] = {
        {"NEF whose maker note's quality is not RAW", 0,
         Replaced(rawfiles::Nef(true).bytes, "RAW    ", "FINE   ")},
        {"NRW whose quality says RAW", 53, Replaced(rawfiles::Nrw().bytes, "NRW    ", "RAW    ")},
        {"SR2 of another model", 5, Replaced(rawfiles::Sr2().bytes, "DSC-R1", "DSC-H1")},
        {"ARW of the SR2 model", 6, Replaced(rawfiles::Arw(false).bytes, "DSLR-A700", "DSC-R1\0\0\0")},
        {"ARW of the SRF model", 6, Replaced(rawfiles::Arw(false).bytes, "DSLR-A700", "DSC-F828\0")},
        {"ORF of another maker", 4, Replaced(rawfiles::Orf().bytes, "OLYMPUS IMAGING", "OLYMPIA IMAGING")},
        {"PEF of another maker", 13, Replaced(rawfiles::Pef().bytes, "PENTAX Corp", "PENTAGON Co")},
        {"ERF whose description is not upper-case EPSON", 15, Replaced(rawfiles::Erf().bytes, "EPSON DSC", "Epson DSC")},
        {"MEF of another maker", 52, Replaced(rawfiles::Mef().bytes, "Mamiya", "Maniya")},
        {"MOS whose first block is not the camera profile", 65,
         Replaced(rawfiles::Mos().bytes, "camera_profile", "camera_prefile")},
        {"Kodak TIFF whose model is not KODAK and a blank", 9,
         Replaced(rawfiles::KodakTiff().bytes, "KODAK DC50", "Kodak DC50")},
        {"Kodak RAW of another variant", 7, rawfiles::KodakRaw(3).bytes},
        {"DNG without DNGVersion", 50, Replaced(rawfiles::Dng(true).bytes, QByteArray("\xC6\x12", 2),
                                                 QByteArray("\xC6\x13", 2))},
        {"CR2 without its CR mark", 3, Replaced(rawfiles::Cr2().bytes, "CR\x02", "CX\x02")},
        {"RW2 without IIU", 51, Replaced(rawfiles::Rw2().bytes, QByteArray("IIU\0", 4), QByteArray("II*\0", 4))},
        {"MRW without its mark", 12, Replaced(rawfiles::Mrw().bytes, QByteArray("\0MRM", 4), QByteArray("\0MRX", 4))},
        {"X3F without its mark", 14, Replaced(rawfiles::X3f().bytes, "FOVb", "FOVc")},
        {"RAF without its mark", 11, Replaced(rawfiles::Raf().bytes, "FUJIFILM", "FUJIFILN")},
        {"CRW without its mark", 2, Replaced(rawfiles::Crw().bytes, "HEAPCCDR", "HEAPCCDX")},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(Parse(c.typeId, c.bytes).ok) << c.what;

    // Byte orders each format does not have.
    QByteArray le = rawfiles::Pef().bytes;
    le.replace(0, 4, QByteArray("II\x2A\0", 4));
    EXPECT_FALSE(Parse(13, le).ok) << "little-endian PEF";
    QByteArray mos = rawfiles::Mos().bytes;
    mos.replace(0, 4, QByteArray("II\x2A\0", 4));
    EXPECT_FALSE(Parse(100, mos).ok) << "little-endian MOS";
}

TEST(CameraRawEdgeCases, SrfAndArwTellTheirSonyFilesApart)
{
    // An SRF with a SubIFDs entry, or a DNGVersion, is no SRF; an ARW without
    // SubIFDs is no ARW.
    const QByteArray sr2 = rawfiles::Sr2().bytes;
    EXPECT_FALSE(Parse(57, sr2).ok);
    EXPECT_TRUE(Parse(5, sr2).ok);
    const QByteArray noSub = Replaced(rawfiles::Arw(false).bytes, QByteArray("\x4A\x01\x04\x00", 4),
                                      QByteArray("\x4B\x01\x04\x00", 4));
    EXPECT_FALSE(Parse(6, noSub).ok);
}

TEST(CameraRawEdgeCases, Cr2EndsBeyondItsRawStripWhereItsBlocksDo)
{
    const rawfiles::Built cr2 = rawfiles::Cr2();
    // A trailing "CANON " block: its length field at byte 24, 92 bytes more.
    QByteArray trailer = QByteArray("CANON ", 6) + QByteArray(18, '\0') + Be32(1000);
    trailer += QByteArray(1000 + 92 - trailer.size(), '\x11');
    const Parsed p = Parse(3, cr2.bytes + trailer);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(cr2.bytes.size() + trailer.size()));

    // Without a trailer the size stays at the raw strip's end.
    EXPECT_EQ(Parse(3, cr2.bytes + QByteArray(3000, '\x11')).record.Size, quint64(cr2.bytes.size()));

    // An IFD0 that cannot be read: the raw strip still sizes the file.
    QByteArray broken = cr2.bytes;
    broken.replace(16, 2, QByteArray("\x00\x80", 2)); // a negative entry count
    const Parsed b = Parse(3, broken);
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(b.record.Size, quint64(cr2.bytes.size()));
    EXPECT_TRUE(b.info.isEmpty());

    // IFD0 beyond the first three sectors: recognised, nothing found.
    QByteArray far = cr2.bytes;
    far.replace(4, 4, QByteArray("\x00\x06\x00\x00", 4));
    const Parsed q = Parse(3, far);
    EXPECT_TRUE(q.ok);
    EXPECT_EQ(q.record.Size, 0u);
}

TEST(CameraRawEdgeCases, TheEndIsTheFurthestOfEveryStripValueAndDirectory)
{
    // A raw image in three strips stored out of order, an out-of-line value
    // written behind them, a directory chain that loops back to IFD0 and a
    // sub-directory that points at itself: the size is the furthest byte,
    // and the walk ends.
    TiffAssembler a(false);
    const quint32 ifd0 = a.WriteIfd({a.Ascii(0x010F, "SONY"), a.Ascii(0x0110, "DSC-R1"), a.Long(0x014A, 0)});
    a.SetIfd0(ifd0);
    const quint32 raw = a.WriteIfd({a.Long(0x0100, 30), a.Long(0x0101, 20), a.Longs(0x0111, {0, 0, 0}),
                                    a.Longs(0x0117, {400, 400, 400}), a.Long(0x014A, 0),
                                    {0x0131, 2, 0, QByteArray()}});
    a.SetValue(ifd0, 0x014A, raw);
    a.SetValue(raw, 0x014A, raw);
    a.SetNext(ifd0, ifd0);
    const quint32 s0 = a.Append(QByteArray(400, '\x21'));
    const quint32 s1 = a.Append(QByteArray(400, '\x22'));
    const quint32 s2 = a.Append(QByteArray(400, '\x23'));
    a.SetElement(raw, 0x0111, 0, s2);
    a.SetElement(raw, 0x0111, 1, s0);
    a.SetElement(raw, 0x0111, 2, s1);
    const QByteArray software = "written last";
    const quint32 value = a.Append(software + QByteArray(1, '\0'));
    a.SetValue(raw, 0x0131, value, software.size() + 1);
    const Parsed p = Parse(5, a.bytes + QByteArray(2000, '\0'));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(a.bytes.size()));
}

TEST(CameraRawEdgeCases, DngCropSizeNamesThePictureOnlyAsLongsOrRationals)
{
    const rawfiles::Built dng = rawfiles::Dng(true);
    const QByteArray crop("\xC6\x20\x00\x04\x00\x00\x00\x02", 8); // DefaultCropSize LONG x 2
    ASSERT_GE(dng.bytes.indexOf(crop), 0);
    // As two RATIONALs (numerators 64 and 48): the same size.
    QByteArray rational = dng.bytes;
    const int at = int(rational.indexOf(crop));
    rational.replace(at, 8, QByteArray("\xC6\x20\x00\x05\x00\x00\x00\x02", 8));
    QByteArray pairs = Be32(64) + Be32(1) + Be32(48) + Be32(1);
    rational += pairs;
    rational.replace(at + 8, 4, Be32(quint32(rational.size() - pairs.size())));
    Parsed p = Parse(50, rational);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.info.endsWith(QStringLiteral("(64x48)"))) << qPrintable(p.info);
    // As SHORTs: no size in the name.
    QByteArray shorts = dng.bytes;
    shorts.replace(at, 8, QByteArray("\xC6\x20\x00\x03\x00\x00\x00\x02", 8));
    p = Parse(50, shorts);
    ASSERT_TRUE(p.ok);
    EXPECT_FALSE(p.info.endsWith(QStringLiteral(")x48)"))) << qPrintable(p.info);
    EXPECT_TRUE(p.info.endsWith(QStringLiteral("M8 Digital Camera"))) << qPrintable(p.info);
}

TEST(CameraRawEdgeCases, MosFirstBlockMayBeReversedAndAMissingJpegLeavesThePreviewTheFile)
{
    const rawfiles::Built mos = rawfiles::Mos();
    const QByteArray reversed = Replaced(mos.bytes, QByteArray("PKTS\0\0\0\1camera_profile", 22),
                                         QByteArray("STKP\1\0\0\0camera_profile", 22));
    Parsed p = Parse(65, reversed);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Preview1Offset, mos.preview1Offset);
    // The third block's data does not start a JPEG.
    QByteArray noJpeg = mos.bytes;
    noJpeg[int(mos.preview1Offset)] = '\x00';
    p = Parse(65, noJpeg);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Preview1Offset, 0u);
    EXPECT_EQ(p.record.Preview1Length, quint32(mos.bytes.size()));
}

TEST(CameraRawEdgeCases, KodakRawSizesBySubDirectoriesAndNeedsIfd0Complete)
{
    // Two sub-directories: the list's second entry must have NewSubfileType,
    // and the last one's strip ends the file one byte later.
    TiffAssembler a(true);
    const quint32 ifd0 = a.WriteIfd({a.Long(0x00FE, 0), a.Ascii(0x010F, "Kodak"), a.Ascii(0x0110, "DCS Pro SLR/n"),
                                     a.Longs(0x014A, {0, 0})});
    a.SetIfd0(ifd0);
    const quint32 first = a.WriteIfd({a.Long(0x00FE, 0), a.Long(0x0111, 0), a.Long(0x0117, 500)});
    const quint32 second = a.WriteIfd({a.Long(0x00FE, 1), a.Long(0x0111, 0), a.Long(0x0117, 700)});
    a.SetElement(ifd0, 0x014A, 0, first);
    a.SetElement(ifd0, 0x014A, 1, second);
    a.SetValue(first, 0x0111, a.Append(QByteArray(500, '\x41')));
    a.SetValue(second, 0x0111, a.Append(QByteArray(700, '\x42')));
    Parsed p = Parse(10, a.bytes + QByteArray(10, '\0'));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(a.bytes.size()) + 1);
    EXPECT_EQ(p.record.Preview1Length, quint32(p.record.Size));

    // NewSubfileType 1 in IFD0 asks for Compression and strips there too.
    const quint32 badIfd0 = a.WriteIfd({a.Long(0x00FE, 1), a.Ascii(0x010F, "Kodak"),
                                        a.Ascii(0x0110, "DCS Pro SLR/n"), a.Long(0x014A, first)});
    a.SetIfd0(badIfd0);
    EXPECT_FALSE(Parse(10, a.bytes).ok);
}

// Two read-ahead blocks of zeros.
constexpr int kPadding = 128 << 10;

TEST(CameraRawEdgeCases, MrwHeaderBlockLengthIsCappedAndDepthZeroReadsAsTwelveBits)
{
    QByteArray huge = rawfiles::Mrw().bytes;
    huge.replace(4, 4, Be32(0x7FFFFFFF));
    // Zeros behind the file let every read-ahead block come back whole in
    // one read, so the reads count the blocks the walk touched.
    MemoryDevice d;
    d.bytes = huge + QByteArray(kPadding, '\0');
    EXPECT_FALSE(ParseWith(12, d).ok);
    EXPECT_LE(d.reads, 2);

    const rawfiles::Built mrw = rawfiles::Mrw();
    const QByteArray depth0 = Replaced(mrw.bytes, QByteArray("\x0C\x0C\x59", 3), QByteArray("\x00\x0C\x59", 3));
    const Parsed p = Parse(12, depth0);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(mrw.bytes.size()));
}

TEST(CameraRawEdgeCases, CrwWithoutItsClosingRecordsIsRecognisedUnsized)
{
    const rawfiles::Built crw = rawfiles::Crw();
    const QByteArray noSensor = Replaced(crw.bytes, QByteArray("\x31\x10\x22\x00", 4), QByteArray("\x31\x10\x23\x00", 4));
    const Parsed p = Parse(2, noSensor);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 0u);
}

TEST(CameraRawEdgeCases, X3fSizeComesFromTheDirectoryWhateverItsEntryCount)
{
    // The built file's directory has three entries: its end is the
    // directory's offset plus 16 plus 12 per entry, where its own offset
    // stands last.
    const rawfiles::Built x3f = rawfiles::X3f();
    const Parsed p = Parse(14, x3f.bytes + QByteArray(4096, '\0'));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(x3f.bytes.size()));
}

TEST(CameraRawEdgeCases, AStopRequestEndsEveryWalk)
{
    for (const rawfiles::Built &f : rawfiles::All()) {
        MemoryDevice d;
        d.bytes = f.bytes + QByteArray(kPadding, '\0');
        bool abort = true;
        const Parsed p = ParseWith(f.typeId, d, 0, &abort);
        // Recognised or not, the walk stopped: at most the first blocks read.
        EXPECT_LE(d.reads, 4) << qPrintable(f.label);
        if (p.ok) {
            EXPECT_LE(p.record.Size, quint64(f.bytes.size())) << qPrintable(f.label);
        }
    }
}

// One damaged count or offset leaves its range out: the find keeps what the
// rest of its structure gives, never gigabytes up to the range's end, and
// keeps its previews.
TEST(CameraRawEdgeCases, ADamagedRangeIsLeftOutOfTheSize)
{
    const auto le = [](quint16 tag, quint32 value) {
        QByteArray e(12, '\0');
        const quint32 words[3] = {quint32(tag) | 4u << 16, 1, value};
        for (int i = 0; i < 12; ++i)
            e[i] = char(words[i / 4] >> (8 * (i % 4)));
        return e;
    };
    const quint32 rawBytes = 64 * 48 * 2;
    const rawfiles::Built nef = rawfiles::Nef(false), dng = rawfiles::Dng(false), raf = rawfiles::Raf();
    QByteArray dngStrip = dng.bytes;
    const int stripEntry = int(dngStrip.indexOf(le(0x0111, 0).left(8)));
    ASSERT_GT(stripEntry, 0);
    dngStrip.replace(stripEntry + 8, 4, le(0, 0xF0000000).mid(8));
    QByteArray rafCfa = raf.bytes;
    rafCfa.replace(104, 4, Be32(0xFFFFFF00)); // the raw data's length
    const struct
    {
        const char *what;
        const rawfiles::Built &file;
        QByteArray bytes;
    } cases[] = {
        {"NEF raw strip byte count", nef, Replaced(nef.bytes, le(0x0117, rawBytes), le(0x0117, 0xFFFFFFF0))},
        {"DNG strip offset", dng, dngStrip},
        {"RAF raw data length", raf, rafCfa},
    };
    for (const auto &c : cases) {
        const Parsed p = Parse(c.file.typeId, c.bytes);
        ASSERT_TRUE(p.ok) << c.what;
        EXPECT_GT(p.record.Size, 0u) << c.what;
        EXPECT_LE(p.record.Size, quint64(c.file.bytes.size())) << c.what;
        EXPECT_EQ(p.record.Preview1Offset, c.file.preview1Offset) << c.what;
        EXPECT_EQ(p.record.Preview1Length, c.file.preview1Length) << c.what;
    }
}
