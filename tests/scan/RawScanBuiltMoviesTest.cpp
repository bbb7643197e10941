#include "ScanTestSupport.h"

#include "../formats/MovieBytes.h"

#include <QTemporaryDir>

using namespace scantest;
using namespace MovieBytes;

namespace {

struct Built
{
    const char *what;
    QByteArray bytes;
    quint64 size; // the file's size (the bytes may stop short of it)
    int typeId;   // the header row that must name it
    const char *folder;
    const char *group;
};

QByteArray Padded(const QByteArray &bytes, int size)
{
    return bytes + QByteArray(size - bytes.size(), 'Z');
}

// The type id whose recogniser first accepted a hit, by start sector: the
// dispatcher files a hit under the first row that accepts it.
QHash<quint64, int> g_acceptedBy;

ParseOutcome RunNotingTheType(int typeId, const ParserContext &ctx, tagNTDIR *record, char *skipFlag, quint8 mode)
{
    const ParseOutcome outcome = ParserTable::Run(typeId, ctx, record, skipFlag, mode);
    if (outcome == ParseOutcome::Accepted && !g_acceptedBy.contains(ctx.startSector))
        g_acceptedBy.insert(ctx.startSector, typeId);
    return outcome;
}

} // namespace

// Camcorder, phone and player files of kinds no tool here writes, as the
// builders make them, laid into an image between filler sectors. Each shares
// its signature with a row tried before its own, or is one of several rows
// of its type: the scan must reach the right row through the header table
// and the dispatcher, not only through a direct call of its recogniser.
TEST(RawScanBuiltMovies, EachIsFoundThroughItsOwnHeaderRow)
{
    LoadShippedLists();
    QByteArray todServiceFirst = TimedPackets(30, 1000, 600, "SDVS");
    todServiceFirst[6] = '\x11'; // 47 40 11 10: the service table's packet first
    const QByteArray mqv = Ftyp("mqt ", {"mqt ", "\0\0\0\0"}) + Opaque("prfl", 40) + Opaque("mdat", 1200)
        + Atom("moov", Mvhd(600, 600));
    const QByteArray sviRiff = SviRiff(List("hdrl", QByteArray(100, '\x01')) + List("movi", QByteArray(900, '\x02'))
                                       + Chunk("idx1", QByteArray(48, '\x03')));
    const QByteArray vidHead = QByteArray("RES ") + Le32(1000) + "VID HEAD" + QByteArray(992, 'v');
    const QByteArray flash = QByteArray("FWS\x07", 4) + Le32(3000) + QByteArray(3000, 'f');
    // Behind the ringtone's audio brand another than "M4A " comes first, so
    // the MPEG-4 audio row (same signature, tried first) leaves it.
    const QByteArray ringtone = Ringtone("mp42");
    const Built files[] = {
        {"MOI index", Moi(3000, 0x1234, 0x1234), 3000, 72, "MOI", "Video"},
        {"MQV movie", mqv, quint64(mqv.size()), 83, "MQV", "Video"},
        {"SVI of the RIFF layout", sviRiff, quint64(sviRiff.size()), 86, "SVI", "Video"},
        {"SVI container", Padded(SviContainer(1300, 5000), 6300), 6300, 87, "SVI", "Video"},
        {"VID with its VID HEAD", vidHead, 1008, 90, "VID", "Video"},
        {"VID of Flash 7", flash, 3008, 91, "VID", "Video"},
        {"AppleDouble companion", AppleDouble("com.apple.x&name=CLIP0001.MOV&size=1"), 1500, 90, "VID", "Video"},
        {"TOD", TimedPackets(40, 1000, 600, "SDVC"), 40 * 192, 92, "TOD", "Video"},
        {"TOD, service table first", todServiceFirst, 30 * 192, 93, "TOD", "Video"},
        {"M4R ringtone", ringtone, quint64(ringtone.size()), 94, "M4R", "Audio"},
        {"HD movie", HdMovie(), quint64(HdMovie().size()), 95, "HDMOV", "Video"},
    };
    const QByteArray filler(3 * 512, 'Z');
    QByteArray image = filler;
    QList<qint64> sectors;
    for (const Built &b : files) {
        ASSERT_LE(quint64(b.bytes.size()), b.size) << b.what;
        sectors.append(image.size() / 512);
        image += b.bytes;
        image += QByteArray(int(b.size) - b.bytes.size(), 'Z');
        image += QByteArray((512 - image.size() % 512) % 512, 'Z') + filler;
    }

    g_acceptedBy.clear();
    RawScanRun run;
    ASSERT_NO_FATAL_FAILURE(run.RunOn(image, {&RunNotingTheType, &ParserTable::HasParser}));
    const QHash<qint64, Find> finds = CollectFinds();
    for (int i = 0; i < int(std::size(files)); ++i) {
        const Built &b = files[i];
        SCOPED_TRACE(b.what);
        ASSERT_TRUE(finds.contains(sectors[i]));
        const Find &f = finds[sectors[i]];
        EXPECT_EQ(g_acceptedBy.value(quint64(sectors[i]), -1), b.typeId);
        EXPECT_EQ(f.Size, b.size);
        EXPECT_EQ(f.Folder, QLatin1String(b.folder));
        EXPECT_EQ(f.Group, QLatin1String(b.group));
    }
    EXPECT_EQ(finds.size(), int(std::size(files)));
    EXPECT_EQ(run.unreadable, 0u);
}
