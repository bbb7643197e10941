// CAF, AU, MIDI and RealAudio.
#include "AudioFileBuilders.h"
#include "AudioTestFiles.h"

#include "formats/ParserState.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace audiofiles;

namespace {

constexpr int kMidi = 27;
constexpr int kAu = 29;
constexpr int kRa = 64;
constexpr int kCaf = 78;

QByteArray Desc()
{
    return CafChunk("desc", Payload(32));
}

} // namespace

TEST(CafRecogniser, SizesByTheDataChunkAndNamesByThePacketTable)
{
    const QByteArray file = Caf(Desc() + CafPakt(441000) + CafChunk("data", Payload(5000)));
    const Parsed p = ParseBytes(kCaf, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.info, QStringLiteral("00-00-10"));

    // An unknown data length (all ones): the 32-bit value 8 bytes into the
    // chunk gives it.
    const QByteArray open = Caf(Desc() + CafChunk("data", Be32(0) + Be32(0) + Be32(3000) + Payload(3000), -1));
    const Parsed unknown = ParseBytes(kCaf, open);
    ASSERT_TRUE(unknown.ok);
    EXPECT_EQ(unknown.record.Size, quint64(8 + 44 + 24 + 3000));
    EXPECT_TRUE(unknown.info.isEmpty());

    // Without a data chunk the walk ends at the first unknown chunk.
    const Parsed cut = ParseBytes(kCaf, Caf(Desc() + CafChunk("zzzz", Payload(10))));
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.record.Size, 8u + 44);
    EXPECT_FALSE(ParseBytes(kCaf, Caf(CafChunk("zzzz", Payload(10)))).ok);
}

// The channel layout in front of the audio and the packet table behind it
// belong to the file.
TEST(CafRecogniser, SizesTheRealFilesWithTheirChannelLayoutAndPacketTable)
{
    EXPECT_TRUE(ParseWholeFixture(kCaf, "tune_pcm.caf").info.isEmpty());
    EXPECT_EQ(ParseWholeFixture(kCaf, "tune_alac.caf").info, QStringLiteral("00-00-02"));

    // Behind audio data longer than the 20 MiB the chunk headers are looked
    // for in, the packet table is found all the same.
    // (Laid out in one buffer: copies of 20 MiB are slow.)
    const quint32 audio = 21000000;
    const QByteArray head = Caf(Desc() + CafChunk("data", QByteArray(), audio));
    const QByteArray pakt = CafPakt(44100 * 200);
    MemoryDevice d;
    d.bytes = QByteArray(head.size() + qsizetype(audio) + pakt.size() + 512, '\x11');
    d.bytes.replace(0, head.size(), head);
    d.bytes.replace(head.size() + qsizetype(audio), pakt.size(), pakt);
    const Parsed b = ParseWith(kCaf, d);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.record.Size, quint64(head.size()) + audio + quint64(pakt.size()));
    EXPECT_EQ(b.info, QStringLiteral("00-03-20"));
}

TEST(CafRecogniser, ZeroLengthChunksEndTheWalk)
{
    QByteArray free;
    for (int i = 0; i < 100000; ++i)
        free += CafChunk("free", QByteArray());
    const Parsed p = ParseBytes(kCaf, Caf(free));
    ASSERT_TRUE(p.ok);
    EXPECT_LT(p.record.Size, 64u * 1024);
}

TEST(AuRecogniser, AddsDataOffsetAndLength)
{
    const QByteArray head = ".snd" + Be32(24) + Be32(1000) + Be32(3) + Be32(8000) + Be32(1);
    const Parsed p = ParseBytes(kAu, head + Payload(1000));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 1024u);
    ParseWholeFixture(kAu, "tune.au");
    // A sum past 4 GiB does not wrap to a few bytes.
    const Parsed huge = ParseUncut(kAu, ".snd" + Be32(0x1000) + Be32(0xFFFFF000u) + Payload(100));
    ASSERT_TRUE(huge.ok);
    EXPECT_EQ(huge.record.Size, 0x100000000ull);
}

// The real file as a writer streams it into a pipe: the data length all ones.
TEST(AuRecogniser, AnUnknownLengthRunsOnAsFarAsTheRangeAllows)
{
    QByteArray streamed = AudioFixture("tune.au");
    ASSERT_GT(streamed.size(), 24);
    streamed.replace(8, 4, Be32(0xFFFFFFFFu));
    const Parsed cut = ParseBytes(kAu, streamed);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.record.Size, quint64(streamed.size()) + 4096); // the file and the filler behind it
    const Parsed uncut = ParseUncut(kAu, streamed);
    ASSERT_TRUE(uncut.ok);
    EXPECT_EQ(uncut.record.Size, quint64(qFromBigEndian<quint32>(streamed.constData() + 4)) + 20971520);
}

TEST(MidiRecogniser, WalksTheTracksAndTakesTheLastTrackName)
{
    const QByteArray file = Midi({MidiTrack("Tempo"), MidiTrack("Piano"), MidiTrack("")});
    const Parsed p = ParseBytes(kMidi, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.info, QStringLiteral("Piano"));

    // A track of length 0 ends the file behind its header.
    const QByteArray empty = Midi({MidiTrack(""), QByteArray("MTrk\0\0\0\0", 8), MidiTrack("After")});
    const Parsed e = ParseBytes(kMidi, empty);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.record.Size, quint64(empty.size() - MidiTrack("After").size()));
    EXPECT_TRUE(e.info.isEmpty());

    EXPECT_FALSE(ParseBytes(kMidi, Midi({})).ok);
}

// Hits whose tracks an earlier hit walked answer as fresh walks.
TEST(MidiRecogniser, LaterHitsInAWalkedChainAnswerAsFreshWalks)
{
    // Tracks of two sectors each, from sector 1 on; the first three named.
    QByteArray file = "MThd" + Be32(504) + QByteArray(504, '\x01');
    for (int i = 0; i < 12; ++i) {
        QByteArray track = MidiTrack(i < 3 ? "T" + QByteArray::number(i + 1) : QByteArray(), 1);
        track += Payload(1024 - track.size());
        track.replace(4, 4, Be32(1016));
        file += track;
    }
    // Headers planted in the tracks' data at sectors 2, 6 and 10: their
    // first tracks are the walked file's tracks at sectors 3, 7 and 11.
    for (int sector : {2, 6, 10})
        file.replace(sector * 512, 8, "MThd" + Be32(504));
    MemoryDevice d;
    d.bytes = file + Filler(2048);
    ParserState shared;
    for (quint64 sector : {0, 2, 6, 10}) {
        Parsed joined;
        ParserContext ctx = d.Context(sector, &joined.info);
        ctx.state = &shared;
        joined.ok = ParserTable::Run(kMidi, ctx, &joined.record, &joined.skip, 0) == ParseOutcome::Accepted;
        MemoryDevice fresh = d;
        const Parsed alone = ParseWith(kMidi, fresh, sector);
        ASSERT_TRUE(joined.ok) << sector;
        ASSERT_TRUE(alone.ok) << sector;
        EXPECT_EQ(joined.record.Size, quint64(file.size()) - sector * 512) << sector;
        EXPECT_EQ(alone.record.Size, joined.record.Size) << sector;
        EXPECT_EQ(joined.info, alone.info) << sector;
        EXPECT_EQ(joined.info, QLatin1String(sector <= 2 ? "T3" : "")) << sector;
    }
}

TEST(RaRecogniser, SizesByTheHeaderLengthAndTheTimeCodeChunk)
{
    const QByteArray file = RealAudio4(100, 50);
    ASSERT_EQ(file.mid(116, 4), QByteArray("RaTC"));
    const Parsed p = ParseBytes(kRa, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 174u);
    EXPECT_FALSE(ParseBytes(kRa, RealAudio4(100, 50, false)).ok);
    // A header length far past the device.
    EXPECT_FALSE(ParseBytes(kRa, RealAudio4(100, 50).replace(12, 4, Be32(0xFFFFFFF0))).ok);
    // The real sample has no chunk where its header points (its data is cut out).
    const QByteArray sample = SampleFile("Real.ra");
    if (!sample.isEmpty()) {
        EXPECT_FALSE(ParseBytes(kRa, sample).ok);
    }
}
