// Wanted names and types, the end search of user-defined types (its maximum
// in KB), the folders of finds by content, and the sweeps' time texts.

#include "NtfsTestSupport.h"

#include "fs/ntfs/NtfsFileTyping.h"
#include "fs/ntfs/NtfsRawFinds.h"
#include "scan/ScanTimeText.h"
#include "results/model/EntryIds.h"

#include <cstring>

namespace {

// Builds header lists and finds by hand and checks four things: which file names are wanted, where
// a type without a parsed end stops, which folders finds by content go into, and how sweep times
// read. Header and Env feed the typing object without any disk image, and EndSearch adds a walker
// through which CheckFileHeader draws the sectors after the first from memory. The raw-finds test
// instead sends finds through a publisher into a recording sink and reads the entries back by id.
// Its steps depend on their order, as each Add continues the ids and the folder fill left by
// earlier ones.
USERHEADER Header(const QString &typeName, quint8 typeId, const QByteArray &signature, bool enabled = true,
                  quint32 maxKb = 0)
{
    USERHEADER h;
    h.TypeName = typeName;
    h.TypeId = typeId;
    h.SetSignature(signature);
    h.Enabled = enabled ? 1 : 0;
    h.MaxSizeKb = maxKb;
    return h;
}

NtfsScanEnvironment Env(QList<USERHEADER> headers)
{
    NtfsScanEnvironment env;
    env.Headers = std::move(headers);
    // Every type id claims a recogniser below, yet each call answers Rejected, so no result
    // expected here rests on a parser accepting a file.
    env.Recognise = [](int, const ParserContext &, tagNTDIR *, char *, quint8) { return ParseOutcome::Rejected; };
    env.HasRecogniser = [](int) { return true; };
    return env;
}

TEST(NtfsFileTyping, WantedNamesByExtensionOfEnabledTypes)
{
    const NtfsFileTyping typing(Env({Header("JPEG, JPG", 16, "\xFF\xD8\xFF"), Header("MPEG, MPG", 40, "\x00\x00\x01"),
                                     Header("TIFF", 17, "II*"), Header("TIF", 18, "MM"),
                                     Header("PNG", 21, "\x89PNG", false), Header("ACD, W64", 74, "riff")}));
    // The text after the last dot decides, in either case: archive.jpg.zip fails on zip,
    // photo.zip.jpg passes on jpg. picture.png fails because its record is disabled.
    const struct
    {
        const char *name;
        bool wanted;
    } cases[] = {
        {"IMG_0001.JPG", true}, {"holiday.jpeg", true}, {"clip.MPG", true}, {"scan.tif", true},
        {"scan.TIFF", true},    {"picture.png", false}, {"README", false},  {"archive.jpg.zip", false},
        {"photo.zip.jpg", true}, {"trailing.", false}, {"tune.w64", true}, {"Take.W64", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(typing.IsWantedFileName(QString::fromLatin1(c.name)), c.wanted) << c.name;
    // Only the extension is mapped: a record named "TIF" alone matches nothing.
    const NtfsFileTyping tifOnly(Env({Header("TIF", 18, "MM")}));
    EXPECT_FALSE(tifOnly.IsWantedFileName(QStringLiteral("a.tif")));
    EXPECT_EQ(NtfsFileTyping::ShortTypeName(QStringLiteral("TIFF, TIF")), QStringLiteral("TIFF"));
    EXPECT_EQ(NtfsFileTyping::ShortTypeName(QStringLiteral("ACD, W64")), QStringLiteral("ACD"));
}

// A user-defined type ("ZZZ", maximum in KB) in a sector sweep over
// sectors of 512 bytes that hold a known signature ("KNOW") where asked.
struct EndSearch
{
    std::vector<QByteArray> sectors;
    // Counts calls of the walker, including the one that reports the end of the sectors.
    int reads = 0;

    // Needs a first sector that starts with ZZZ. The count restarts on each call, so a copied
    // EndSearch carries over no reads.
    quint64 SizeOf(quint32 maxKb)
    {
        reads = 0;
        NtfsFileTyping typing(Env({Header("ZZZ", 120, "ZZZ", true, maxKb), Header("KNW", 121, "KNOW", true, 1)}));
        NtfsFileTyping::UnitWalker walker;
        walker.UnitBytes = 512;
        walker.Next = [this](quint64 *index, unsigned char *out) {
            ++reads;
            const quint64 next = *index + 1;
            // At the end neither the index nor the buffer is touched, so the index still names the
            // last sector delivered.
            if (next >= sectors.size())
                return false;
            // Copies a full 512 bytes, so each array in sectors must hold at least that many.
            std::memcpy(out, sectors[size_t(next)].constData(), 512);
            *index = next;
            return true;
        };
        NtfsFind find;
        NtfsVolume volume;
        EXPECT_TRUE(typing.CheckFileHeader(reinterpret_cast<const unsigned char *>(sectors[0].constData()), 0, 0,
                                           walker, volume, &find));
        EXPECT_TRUE(find.Skip);
        EXPECT_EQ(find.TypeName, QStringLiteral("ZZZ"));
        return find.Record.Size;
    }
};

TEST(NtfsFileTyping, UserTypesEndAtTheirMaximumInKbOrAtTheNextKnownSignature)
{
    EndSearch plain;
    plain.sectors.assign(100, QByteArray(512, '\0'));
    plain.sectors[0].replace(0, 3, "ZZZ");
    EXPECT_EQ(plain.SizeOf(10), 10240u); // 10 KB: 20 sectors

    EndSearch stopped = plain;
    stopped.sectors[3].replace(0, 4, "KNOW");
    // KNOW opens sector 3, which is not counted: sectors 0 to 2 give 3 * 512 = 1536.
    EXPECT_EQ(stopped.SizeOf(10), 1536u);

    EndSearch tiny = plain;
    EXPECT_EQ(tiny.SizeOf(0), 512u); // at most one sector: that sector, nothing read
    EXPECT_EQ(tiny.reads, 0);

    EndSearch shortVolume = plain;
    shortVolume.sectors.resize(4);
    EXPECT_EQ(shortVolume.SizeOf(10), 2048u); // the volume ends first
}

TEST(NtfsRawFinds, FoldersUnderRawFilesAndTheirOverflow)
{
    ntfstest::RecordingSink sink;
    NtfsScanEnvironment env;
    env.Sink = &sink;
    std::atomic<quint32> entries{0}, folders{0}, files{0};
    std::atomic<quint64> bytes{0};
    ntfstest::QuietEvents events;
    NtfsPublisher publisher(env, NtfsCounters{&entries, &folders, &files, &bytes}, events);
    NtfsRawFinds finds(publisher);
    // Ids are handed out from 6 upwards: 6 for the outer folder, 7 for the type's folder, 8 for
    // the find itself.
    finds.Start(6);
    NtfsFind jpeg;
    jpeg.TypeName = QStringLiteral("JPEG");
    jpeg.Record.Size = 1000;
    finds.Add(jpeg, 123456);
    EXPECT_EQ(sink.roots, 1);
    ASSERT_TRUE(sink.entries.contains(6) && sink.entries.contains(7) && sink.entries.contains(8));
    EXPECT_EQ(sink.entries[6].Name, QStringLiteral("Raw Files"));
    EXPECT_EQ(sink.entries[6].Record.ParentId, EntryIds::NtfsRoot);
    EXPECT_EQ(sink.entries[7].Name, QStringLiteral("JPEG"));
    EXPECT_EQ(sink.entries[8].Name, QStringLiteral("123456.JPEG"));
    EXPECT_EQ(sink.entries[8].Record.Location, 123456u);
    EXPECT_EQ(sink.entries[8].Record.FoundBySignature, 1);
    EXPECT_EQ(sink.entries[8].Kind, NtfsEntrySink::KindSignature);
    // The root counts too: three folders and one file make 4, though sink.entries holds no root.
    EXPECT_EQ(entries.load(), 4u);
    EXPECT_EQ(folders.load(), 3u);
    EXPECT_EQ(files.load(), 1u);

    // The creating find and 10,000 more fill a folder; then JPEG1.
    for (int i = 1; i <= 10000; ++i)
        finds.Add(jpeg, quint64(i));
    EXPECT_EQ(sink.entries.size(), 2 + 10001); // "Raw Files", "JPEG" and the finds
    jpeg.MetadataText = QStringLiteral("20210401130000");
    // This is find 10,002, the first beyond the full folder. The metadata text replaces the
    // location in its name.
    finds.Add(jpeg, 5);
    const ntfstest::Entry &last = sink.entries[sink.order.last()];
    EXPECT_EQ(last.Name, QStringLiteral("20210401130000.JPEG"));
    EXPECT_EQ(sink.entries[last.Record.ParentId].Name, QStringLiteral("JPEG1"));
    EXPECT_EQ(sink.orphans, 0);
}

TEST(ScanTimeText, UnitsThatAreZeroAreLeftOut)
{
    // 3725 = 3600 + 2 * 60 + 5; the unit words stay plural even for 1.
    EXPECT_EQ(ScanTimeText::Format(3725, "elapsed"), QStringLiteral("1 hours 2 minutes 5 seconds elapsed"));
    EXPECT_EQ(ScanTimeText::Format(60, "elapsed"), QStringLiteral("1 minutes elapsed"));
    EXPECT_EQ(ScanTimeText::Format(45, "left"), QStringLiteral("45 seconds left"));
    // With no unit left, the suffix goes as well.
    EXPECT_EQ(ScanTimeText::Format(0, "left"), QString());
}

} // namespace
