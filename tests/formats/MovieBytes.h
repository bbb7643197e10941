#pragma once

#include "MemoryDevice.h"
#include "Samples.h"
#include "TestBytes.h"

#include "formats/ParserState.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QtGlobal>

#include <initializer_list>

// Builders of movie files that no tool here writes (camera layouts, ringtone
// and HD movie layouts, the SVI containers) and of the broken structures the
// tests feed the video recognisers.
namespace MovieBytes {

inline QByteArray Be16(quint16 v) { return TestBytes::U16(v, true); }
inline QByteArray Be32(quint32 v) { return TestBytes::U32(v, true); }
inline QByteArray Le32(quint32 v) { return TestBytes::U32(v, false); }
inline QByteArray Be64(quint64 v) { return Be32(quint32(v >> 32)) + Be32(quint32(v)); }

// An atom: 32-bit size (header included), type, payload.
inline QByteArray Atom(const char *type, const QByteArray &payload = {})
{
    return Be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}
// An atom header with a stored size of its own choosing (broken or 64-bit).
inline QByteArray AtomHeader(const char *type, quint32 size) { return Be32(size) + QByteArray(type, 4); }
inline QByteArray LargeAtomHeader(const char *type, quint64 size)
{
    return Be32(1) + QByteArray(type, 4) + Be64(size);
}

// A file-type atom: major brand, minor version 0, compatible brands.
inline QByteArray Ftyp(const char *major, const QList<const char *> &compatible)
{
    QByteArray p = QByteArray(major, 4) + Be32(0);
    for (const char *b : compatible)
        p += QByteArray(b, 4);
    return Atom("ftyp", p);
}

// A movie header (version 0 or 1) of the given time scale and duration.
inline QByteArray Mvhd(quint32 scale, quint64 duration, bool version1 = false)
{
    QByteArray p = version1 ? Be32(0x01000000) + Be64(0) + Be64(0) + Be32(scale) + Be64(duration)
                            : Be32(0) + Be32(0) + Be32(0) + Be32(scale) + Be32(quint32(duration));
    return Atom("mvhd", p + QByteArray(80, '\0'));
}

// A user-data name child (0xA9 "nam"): length, language, text.
inline QByteArray NameText(const QByteArray &text, const char *type = "\xA9nam")
{
    return Atom(type, Be16(quint16(text.size())) + Be16(0x55C4) + text);
}

// A camera metadata block "CNDA": an EXIF segment (FF D8 FF E1 ...) whose
// directory names the make, the model and the date.
inline QByteArray CameraBlock(const QByteArray &model, const QByteArray &date, bool bigEndian = false)
{
    using TestBytes::IfdEntry;
    const QByteArray make("Canon\0", 6);
    const QByteArray m = model + '\0';
    const QByteArray d = date + '\0';
    const QByteArray tiff = TestBytes::Tiff({IfdEntry{0x010F, 2, quint32(make.size()), make},
                                             IfdEntry{0x0110, 2, quint32(m.size()), m},
                                             IfdEntry{0x0132, 2, quint32(d.size()), d}},
                                            bigEndian);
    return Atom("CNDA", QByteArray("\xFF\xD8", 2) + TestBytes::ExifSegment(tiff));
}

// Opaque bytes inside an atom (sample tables, a camera's own data).
inline QByteArray Opaque(const char *type, int bytes, char fill = '\x11')
{
    return Atom(type, QByteArray(bytes, fill));
}

// A QuickTime movie: "ftyp" brand "qt  " (24 bytes), then the given atoms.
inline QByteArray QuickTime(const QByteArray &atoms)
{
    return Ftyp("qt  ", {"qt  ", "\0\0\0\0"}) + atoms;
}

// A camera's movie header whose media data lies before it on the card: the
// 24-byte "ftyp", then a movie atom with the movie header, the user data with
// the camera block, and a track whose bytes carry the camera's little-endian
// pointer to its media data at byte `pointerAt` of the file.
inline QByteArray CameraMovieHeader(const QByteArray &model, const QByteArray &date, int pointerAt,
                                    quint32 pointer)
{
    const QByteArray userData = Atom("udta", CameraBlock(model, date));
    QByteArray head = QuickTime(QByteArray());
    const int trackAt = head.size() + 8 + Mvhd(600, 6000).size() + userData.size();
    QByteArray track(qMax(256, pointerAt - trackAt + 64), '\x22');
    if (pointerAt > trackAt + 8)
        track.replace(pointerAt - trackAt - 8, 4, Le32(pointer));
    return head + Atom("moov", Mvhd(600, 6000) + userData + Atom("trak", track));
}

// A RIFF chunk: identifier, little-endian length, data (no pad byte).
inline QByteArray Chunk(const char *id, const QByteArray &data)
{
    return QByteArray(id, 4) + Le32(quint32(data.size())) + data;
}
inline QByteArray List(const char *type, const QByteArray &data) { return Chunk("LIST", QByteArray(type, 4) + data); }

// An AVI laid out as writers do: the header list (main header of the given
// frame size, one stream of the given codec), the movie list, the index.
inline QByteArray Avi(quint32 width, quint32 height, const char *codec = "FMP4", int movieBytes = 3000,
                      bool index = true)
{
    QByteArray avih(56, '\0');
    avih.replace(32, 4, Le32(width));
    avih.replace(36, 4, Le32(height));
    QByteArray strh(56, '\0');
    strh.replace(0, 4, "vids");
    strh.replace(4, 4, QByteArray(codec, 4));
    const QByteArray header = List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh)));
    QByteArray body = QByteArray("RIFF") + Le32(0) + "AVI " + header + List("movi", QByteArray(movieBytes, '\x33'));
    if (index)
        body += Chunk("idx1", QByteArray(64, '\x44'));
    body.replace(4, 4, Le32(quint32(body.size() - 8)));
    return body;
}

// The SVI camera layout of the RIFF road: a fixed 148-byte header, then chunks.
inline QByteArray SviRiff(const QByteArray &chunks)
{
    QByteArray head = QByteArray("RIFF") + Le32(quint32(140 + chunks.size())) + "AVI ";
    head.append(QByteArray(148 - head.size(), '\x55'));
    return head + chunks;
}

// An ASF object: its identifier (16 bytes), 64-bit little-endian size, data.
inline QByteArray AsfObject(const QByteArray &guid, const QByteArray &data)
{
    const quint64 size = quint64(24 + data.size());
    return guid + TestBytes::U32(quint32(size), false) + TestBytes::U32(quint32(size >> 32), false) + data;
}

// The SVI camera layout of the container road: T (the u32 at 4) = 1024 holds
// the entry count (100: L = 1200); the u32 at 174 leads to the maker block
// "Sound Vision" at 2048; the entry at O = T is not marked FE 00, so O moves
// to the u32 at O + 8; the u32 at 198 gives k, and the file is O + k long.
inline QByteArray SviContainer(quint32 nextEntry, quint32 k)
{
    QByteArray b(4096, '\0');
    b.replace(0, 4, QByteArray("II\x8A\x00", 4));
    b.replace(4, 4, Le32(1024));
    b.replace(1024, 2, TestBytes::U16(100, false));
    b.replace(1024 + 8, 4, Le32(nextEntry));
    b.replace(174, 4, Le32(2048));
    b.replace(2048, 12, "Sound Vision");
    b.replace(198, 4, Le32(k));
    return b;
}

// A file of the ringtone layout: a 32-byte "ftyp" of the audio brand, then a
// movie atom whose first track header ends 248 bytes into the file, then
// media data. With "M4A " as the first compatible brand the MPEG-4 audio
// type takes it; with another, only the ringtone type does.
inline QByteArray Ringtone(const char *firstCompatible = "M4A ")
{
    const QByteArray track = Atom("trak", Opaque("tkhd", 84) + Atom("mdia", Opaque("mdhd", 24)));
    return Ftyp("M4A ", {firstCompatible, "mp42", "isom", "\0\0\0\0"})
        + Atom("moov", Mvhd(600, 600) + track + Atom("udta", NameText("Ring"))) + Opaque("free", 16)
        + Opaque("mdat", 1500);
}

// An HD movie of its layout: the movie atom first; the walk starts 200 bytes
// in, at its first track.
inline QByteArray HdMovie()
{
    return Atom("moov", Mvhd(600, 600) + Opaque("iods", 76) + Atom("trak", Opaque("tkhd", 84))
                            + Atom("udta", NameText("HD")))
        + Opaque("mdat", 2000);
}

// A camcorder's MOI index of `size` bytes: "V6", the size behind the first
// six bytes, the recording date (2010-03-07 09:05, 7.25 s), and the two
// words at 218 and 230 that a real index repeats.
inline QByteArray Moi(quint32 size, quint16 a, quint16 b)
{
    QByteArray h(int(size), '\0');
    h.replace(0, 2, "V6");
    h.replace(2, 4, Be32(size));
    h.replace(6, 2, Be16(2010));
    h[8] = 3;
    h[9] = 7;
    h[10] = 9;
    h[11] = 5;
    h.replace(12, 2, Be16(7250));
    h.replace(218, 2, Be16(a));
    h.replace(230, 2, Be16(b));
    return h;
}

// An AppleDouble companion ("Mac OS X") whose attribute block holds
// `attributes`.
inline QByteArray AppleDouble(const QByteArray &attributes)
{
    QByteArray h(512, '\0');
    h.replace(0, 8, QByteArray::fromHex("0005160700020000"));
    h.replace(8, 8, "Mac OS X");
    h.replace(42, 4, Be32(300));
    h.replace(46, 4, Be32(1200));
    h.replace(84, 4, "ATTR");
    h.replace(120, attributes.size(), attributes);
    return h;
}

// `count` transport packets of 192 bytes whose arrival times start at `time`
// and grow by `step`; each packet's own header is 47 40 00 10, and the second
// packet carries `mark` at file byte 215 (a camcorder's or a recorder's).
inline QByteArray TimedPackets(int count, quint32 time, quint32 step, const char *mark)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        QByteArray p(192, '\xFF');
        p.replace(0, 4, Be32(time + quint32(i) * step));
        p[4] = '\x47';
        p[5] = '\x40';
        p[6] = '\x00';
        p[7] = '\x10';
        out += p;
    }
    if (mark && count > 1)
        out.replace(215, 4, QByteArray(mark, 4));
    return out;
}

// A scan's shared state over a memory device: the hits parsed with it share
// the read-ahead and the recognisers' walk memos, as in a scan.
inline void ConfigureScanState(ParserState &state, MemoryDevice &device)
{
    state.Cache().Configure(QStringLiteral("memory"), device.sectorSize, 0, quint64(device.bytes.size()),
                            [&device](ReadCache::Block &b) {
                                const int n = device.Read(b.Start / device.sectorSize, b.Bytes.data(),
                                                          quint32(b.Bytes.size()));
                                b.Valid = n > 0 ? quint64(n) : 0;
                                b.EndOfDevice = n >= 0 && quint64(n) < b.Bytes.size();
                            });
}

// Runs the recogniser of `typeId` at `startSector` with the scan's state.
inline Parsed ParseInScan(int typeId, MemoryDevice &device, ParserState &state, quint64 startSector)
{
    Parsed p;
    ParserContext ctx = device.Context(startSector, &p.info);
    ctx.state = &state;
    ctx.bytesLeft = quint64(device.bytes.size()) - startSector * device.sectorSize;
    p.ok = ParserTable::Run(typeId, ctx, &p.record, &p.skip, 0) == ParseOutcome::Accepted;
    return p;
}

// A real sample with its media data cut out (Samples.h); empty when the
// samples are not there.
inline QByteArray MovieSample(const char *name)
{
    return sampleBytes(QLatin1String(name));
}

// The file at `sector` of a device, with filler in front of it and (unless
// `filler` is false) behind it, parsed as `typeId`.
inline Parsed ParseAt(int typeId, const QByteArray &file, quint64 sector = 0, bool filler = true)
{
    MemoryDevice d;
    d.bytes = Filler(int(sector) * 512, 2) + file + (filler ? Filler(2048, 3) : QByteArray());
    return ParseWith(typeId, d, sector);
}

// The type ids among `ids` whose recognisers take the file.
inline QList<int> TakenBy(const QByteArray &file, std::initializer_list<int> ids)
{
    QList<int> taken;
    for (int id : ids)
        if (ParseAt(id, file).ok)
            taken.append(id);
    return taken;
}

} // namespace MovieBytes
