// Crafted images for the audio recognisers: MP3 and MPEG audio frames, the
// RIFF family and Wave64, CAF, AU, MIDI, RealAudio, AMR, DSS, sound banks, NRA
// chunk files, AIFF and Ogg.
#include "CraftedCase.h"

using namespace crafted;

namespace {

constexpr int kWav = 22, kMp3 = 24, kAiff = 25, kMidi = 27, kAu = 29, kOgg = 30, kMpegAudio = 62, kRa = 64,
              kAcd = 74, kAmr = 76, kAt3 = 77, kCaf = 78, kDss = 80, kNra = 96, kSnd = 98;

QByteArray Zeros()
{
    return QByteArray(512, '\0');
}

void PutBe64(QByteArray &b, int at, quint64 v)
{
    PutBe32(b, at, quint32(v >> 32));
    PutBe32(b, at + 4, quint32(v));
}

// A RIFF WAVE header claiming 4 GiB with a 16-byte format chunk.
QByteArray WaveHead()
{
    QByteArray s = Zeros();
    Put(s, 0, "RIFF");
    PutLe32(s, 4, 0xFFFFFFF0u);
    Put(s, 8, "WAVEfmt ");
    PutLe32(s, 16, 16);
    PutLe16(s, 20, 1);
    PutLe16(s, 22, 1);
    PutLe32(s, 24, 8000);
    PutLe32(s, 28, 16000);
    return s;
}

} // namespace

// Frames of 417 bytes from every sector's start, with 95 bytes of junk
// before the next sector's frame: one stream that the frame search carries
// over the junk, broken by two empty sectors every 800 so that no stream
// reaches 512 KiB and every hit inside one is walked and refused.
CRAFTED_CASE(Mp3ResyncedStreams, kMp3, "MP3 frames with junk between, streams under 512 KiB",
             [](quint64 index, quint64) {
                 QByteArray s = Zeros();
                 if (index % 800 >= 798)
                     return s;
                 Put(s, 0, QByteArray::fromHex("FFFB9064"));
                 return s;
             });

// Three MPEG-1 Layer II frames (96 + 208 + 208 bytes) fill every sector: one
// stream through the image, broken every 64 sectors.
CRAFTED_CASE(MpegAudioChain, kMpegAudio, "MPEG audio frames chained across sectors", [](quint64 index, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("FFFD14C4"));
    Put(s, 96, QByteArray::fromHex("FFFD40C4"));
    if (index % 64 != 63)
        Put(s, 304, QByteArray::fromHex("FFFD40C4"));
    return s;
});

// "data" chunks stepping from sector to sector behind every WAVE header.
CRAFTED_CASE(WavDataChain, kWav, "WAVE data chunks chained across sectors", [](quint64, quint64) {
    QByteArray s = WaveHead();
    Put(s, 36, "data");
    PutLe32(s, 40, 504); // 36 + 8 + 504: the next sector's 36
    return s;
});

// The same behind a "fact" chunk, for the ATRAC3 recogniser.
CRAFTED_CASE(At3DataChain, kAt3, "WAVE fact and data chunks chained across sectors", [](quint64, quint64) {
    QByteArray s = WaveHead();
    Put(s, 36, "fact");
    PutLe32(s, 40, 4);
    Put(s, 48, "data");
    PutLe32(s, 52, 504);
    return s;
});

// "free" chunks stepping from sector to sector, and no audio data.
CRAFTED_CASE(CafFreeChain, kCaf, "CAF free chunks chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray("caff\x00\x01\x00\x00", 8));
    Put(s, 8, "free");
    PutBe64(s, 12, 500); // 8 + 12 + 500: the next sector's 8
    return s;
});

// Tracks stepping from sector to sector, each named.
CRAFTED_CASE(MidiTrackChain, kMidi, "MIDI tracks chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "MThd");
    PutBe32(s, 4, 6);
    Put(s, 14, "MTrk");
    PutBe32(s, 18, 504); // 14 + 8 + 504: the next sector's 14
    Put(s, 22, QByteArray::fromHex("00FF0305") + "Piano");
    return s;
});

// 12.2 kbit/s frames from every sector's magic to the end of the image.
CRAFTED_CASE(AmrFrameRun, kAmr, "AMR frames running through every sector", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "#!AMR\n");
    for (int at = 6; at < 512; at += 32)
        s[at] = char(0x3C);
    return s;
});

// A header every 64 sectors and marked blocks between.
CRAFTED_CASE(DssBlockRun, kDss, "DSS marked blocks between sparse headers", [](quint64 index, quint64) {
    QByteArray s = Zeros();
    if (index % 64 == 0)
        Put(s, 0, QByteArray("\x02" "dss", 4));
    else
        s[3] = char(0xFF);
    return s;
});

// A bank mark on every other sector; entries of two sectors each from the
// sector after it, one after the other to the end of the image.
CRAFTED_CASE(SndEntryChain, kSnd, "Sound bank entries chained across sectors", [](quint64 index, quint64) {
    QByteArray s = Zeros();
    if (index % 2 == 0) {
        Put(s, 0, QByteArray("ElecbyteSnd\0", 12));
    } else {
        PutLe32(s, 4, 1024 - 16);
        Put(s, 16, "RIFF");
    }
    return s;
});

// Lead chunks stepping from sector to sector, and no end chunk.
CRAFTED_CASE(NraLeadChain, kNra, "NRA lead chunks chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "GULP");
    PutLe32(s, 4, 504);
    return s;
});

// Forms claiming 4 GiB whose chunks step from sector to sector.
CRAFTED_CASE(AiffChunkChain, kAiff, "AIFF chunks chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "FORM");
    PutBe32(s, 4, 0xFFFFFFF0u);
    Put(s, 8, "AIFF");
    Put(s, 12, "SSND");
    PutBe32(s, 16, 504); // 12 + 8 + 504: the next sector's 12
    return s;
});

// Pages of one sector each (27 + 2 + 255 + 228 bytes), every one an
// identification header.
CRAFTED_CASE(OggPageChain, kOgg, "Ogg pages chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "OggS");
    s[26] = 2;
    s[27] = char(255);
    s[28] = char(228);
    Put(s, 29, "vorbis");
    return s;
});

// The same with a comment header on every other page: an undated vendor and
// a comment count that runs past the page.
CRAFTED_CASE(OggCommentChain, kOgg, "Ogg comment headers on every other page", [](quint64 index, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "OggS");
    s[26] = 2;
    s[27] = char(255);
    s[28] = char(228);
    if (index % 2 == 0) {
        Put(s, 29, "vorbis");
        return s;
    }
    Put(s, 29, "\x03vorbis");
    PutLe32(s, 36, 8);
    Put(s, 40, "Xiph.Org");
    PutLe32(s, 48, 0x7FFFFFFF);
    return s;
});

// Sounds of unknown length (all ones) at every sector: each runs on to the
// end of the range.
CRAFTED_CASE(AuUnknownLengths, kAu, "AU sounds of unknown length at every sector", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, ".snd");
    PutBe32(s, 4, 24);
    PutBe32(s, 8, 0xFFFFFFFFu);
    PutBe32(s, 12, 3);
    PutBe32(s, 16, 8000);
    PutBe32(s, 20, 1);
    return s;
});

// Wave64 headers claiming 1 TiB at every sector.
CRAFTED_CASE(Wave64Lengths, kAcd, "Wave64 headers claiming 1 TiB at every sector", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16));
    PutLe32(s, 16, 0);
    PutLe32(s, 20, 0x100);
    return s;
});

// RealAudio 4 headers whose time-code chunk lies 1 MiB further on, where
// every sector holds one claiming 2 GiB.
CRAFTED_CASE(RaFarTimeCode, kRa, "RealAudio headers pointing 1 MiB ahead", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray(".ra\xFD\x00\x04\x00\x00.ra4", 12));
    PutBe32(s, 12, (1u << 20) + 256 - 16);
    Put(s, 256, "RaTC");
    PutBe32(s, 260, 0x7FFFFFFFu);
    return s;
});
