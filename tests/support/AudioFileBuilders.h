#pragma once

// Builders of small audio files from the formats' public layouts, for the
// kinds no Debian tool writes (MIDI, RealAudio, AMR, DSS, sound banks, NRA
// chunk files) and for the broken layouts the recogniser tests need.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

namespace audiofiles {

inline QByteArray Be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

inline QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

inline QByteArray Be64(quint64 v)
{
    return Be32(quint32(v >> 32)) + Be32(quint32(v));
}

// Payload bytes that hold no marker of any of these formats: a counter that
// skips 0xFF and zero.
inline QByteArray Payload(int n, int seed = 0)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = char(1 + (i * 7 + seed) % 0xF0);
    return out;
}

// ---------------------------------------------------------------- MIDI

// One track: an opening name event when `name` is not empty, some note
// events, the end-of-track event.
inline QByteArray MidiTrack(const QByteArray &name, int notes = 4)
{
    QByteArray data;
    if (!name.isEmpty())
        data += QByteArray("\x00\xFF\x03", 3) + char(name.size()) + name;
    for (int i = 0; i < notes; ++i)
        data += QByteArray::fromHex("0090") + char(60 + i) + char(0x40) + QByteArray::fromHex("608000") + char(60 + i)
            + char(0);
    data += QByteArray::fromHex("00FF2F00");
    return "MTrk" + Be32(quint32(data.size())) + data;
}

// A format-1 file with these tracks.
inline QByteArray Midi(const QList<QByteArray> &tracks)
{
    QByteArray out = "MThd" + Be32(6) + QByteArray::fromHex("0001") + char(0) + char(tracks.size())
        + QByteArray::fromHex("0060");
    for (const QByteArray &t : tracks)
        out += t;
    return out;
}

// ---------------------------------------------------------------- RealAudio

// A version 4 file: the header's length value at 12, `headerValue` + 16 bytes
// of header and data in all, then a "RaTC" chunk of `chunkLength` bytes.
inline QByteArray RealAudio4(quint32 headerValue, quint32 chunkLength, bool withChunk = true)
{
    QByteArray out = QByteArray(".ra\xFD", 4) + QByteArray::fromHex("00040000") + ".ra4" + Be32(headerValue);
    out += QByteArray::fromHex("00040000") + Be32(0x48);
    out += QByteArray("\x0CSample title", 13);
    out += Payload(int(headerValue) + 16 - out.size());
    if (withChunk)
        out += "RaTC" + Be32(chunkLength) + Payload(int(chunkLength), 3);
    return out;
}

// ---------------------------------------------------------------- AMR

// `frames` frames whose header byte is `header` and size `frameBytes`, behind
// the AMR or the AMR-WB magic.
inline QByteArray Amr(quint8 header, int frameBytes, int frames, bool wideband = false)
{
    QByteArray out = wideband ? QByteArray("#!AMR-WB\n") : QByteArray("#!AMR\n");
    for (int i = 0; i < frames; ++i)
        out += char(header) + Payload(frameBytes - 1, i);
    return out;
}

// ---------------------------------------------------------------- DSS

// A 1536-byte header, then `blocks` 512-byte blocks marked by 0xFF in their
// fourth byte, then one unmarked block.
inline QByteArray Dss(int blocks)
{
    QByteArray out = QByteArray("\x02" "dss", 4) + QByteArray::fromHex("01000100020000") + "DS2300";
    out += Payload(1536 - out.size());
    for (int i = 0; i <= blocks; ++i) {
        QByteArray block = Payload(512, i);
        block[3] = char(i < blocks ? 0xFF : 0x10);
        out += block;
    }
    return out;
}

// ---------------------------------------------------------------- sound banks

// A RIFF WAVE file of `bytes` bytes in all.
inline QByteArray RiffOf(int bytes)
{
    QByteArray out = "RIFF" + Le32(quint32(bytes - 8)) + "WAVE";
    return out + Payload(bytes - out.size());
}

// The bank mark, a 512-byte header, then one entry per length: a 16-byte
// entry header (the length at 4) in front of a RIFF file of that length.
inline QByteArray SoundBank(const QList<int> &lengths)
{
    QByteArray out = QByteArray("ElecbyteSnd\0", 12) + Payload(500);
    for (int length : lengths)
        out += Le32(0) + Le32(quint32(length)) + Payload(8, 5) + RiffOf(length);
    return out;
}

// ---------------------------------------------------------------- NRA

// One chunk: id, 32-bit little-endian length, `length` bytes.
inline QByteArray NraChunk(const char *id, quint32 length)
{
    return QByteArray(id, 4) + Le32(length) + Payload(int(length), 9);
}

// A "BUST" chunk of length value `length`: the next chunk lies 4 + length
// bytes from its start.
inline QByteArray NraBust(quint32 length)
{
    return "BUST" + Le32(length) + Payload(int(length) - 4, 11);
}

// ---------------------------------------------------------------- MPEG audio

// `count` frames opened by the header `word`, each `frameBytes` long.
inline QByteArray MpegFrames(quint32 word, int frameBytes, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += Be32(word) + QByteArray(frameBytes - 4, '\x11');
    return out;
}

// An ID3v1 tag with this title.
inline QByteArray Id3v1(const QByteArray &title)
{
    QByteArray out = "TAG" + title;
    return out + QByteArray(128 - out.size(), '\0');
}

// An APEv2 tag with a header, a "Title" item and a footer.
inline QByteArray ApeTag(const QByteArray &title)
{
    const QByteArray item = Le32(quint32(title.size())) + Le32(0) + QByteArray("Title\0", 6) + title;
    const quint32 size = quint32(item.size()) + 32; // items and footer
    const auto frame = [&](quint32 flags) {
        return "APETAGEX" + Le32(2000) + Le32(size) + Le32(1) + Le32(flags) + QByteArray(8, '\0');
    };
    return frame(0xA0000000) + item + frame(0x80000000);
}

// An ID3v2 tag header whose size field is `syncSafe` and `bytes` of zeros.
inline QByteArray Id3v2(const QByteArray &syncSafe, int bytes)
{
    return "ID3" + QByteArray::fromHex("030000") + syncSafe + QByteArray(bytes, '\0');
}

// ---------------------------------------------------------------- RIFF WAVE

// "RIFF", its length (`riffLength`, or the file's own when negative),
// "WAVE", a 16-byte PCM format chunk with this byte rate, then `chunks`.
inline QByteArray Wave(const QByteArray &chunks, quint32 byteRate, qint64 riffLength = -1)
{
    QByteArray fmt = QByteArray::fromHex("01000100") + Le32(8000) + Le32(byteRate) + QByteArray::fromHex("02001000");
    QByteArray body = "WAVE" + QByteArray("fmt ") + Le32(16) + fmt + chunks;
    return "RIFF" + Le32(riffLength < 0 ? quint32(body.size()) : quint32(riffLength)) + body;
}

inline QByteArray RiffChunk(const char *id, const QByteArray &data)
{
    return QByteArray(id, 4) + Le32(quint32(data.size())) + data;
}

// A "LIST" "INFO" chunk of sub-chunks, each text with its zero and a pad
// byte to an even length.
inline QByteArray InfoList(const QList<QPair<QByteArray, QByteArray>> &items)
{
    QByteArray data = "INFO";
    for (const auto &item : items) {
        QByteArray text = item.second + '\0';
        data += item.first + Le32(quint32(text.size())) + text;
        if (text.size() % 2)
            data += '\0';
    }
    return RiffChunk("LIST", data);
}

// ---------------------------------------------------------------- CAF

inline QByteArray CafChunk(const char *type, const QByteArray &data, qint64 length = -1)
{
    return QByteArray(type, 4) + Be64(length < 0 ? quint64(data.size()) : quint64(length)) + data;
}

// A packet table of `validFrames` valid frames.
inline QByteArray CafPakt(quint64 validFrames)
{
    return CafChunk("pakt", Be64(1) + Be64(validFrames) + Be32(0) + Be32(0));
}

inline QByteArray Caf(const QByteArray &chunks)
{
    return QByteArray("caff\x00\x01\x00\x00", 8) + chunks;
}

} // namespace audiofiles
