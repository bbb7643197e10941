#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct tagNTDIR;

// The byte-order readers and the standard name texts that every recogniser
// shares. The scanner class takes them over by deriving from this class, so
// RawFileSys::ReadUInt32 and the others are these functions.
class ParserHelpers
{
public:
    // The four bytes at p as an unsigned value stored in the given order
    // (bigEndian: most significant byte first), on either host; 0 for null.
    static quint32 ReadUInt32(const void *p, bool bigEndian);
    // The two bytes at p in the given order as a signed 16-bit value widened
    // to int (stored 0x8000..0xFFFF give -32768..-1); 0 for null. A caller
    // that needs the unsigned value keeps the low 16 bits.
    static int ReadInt16(const void *p, bool bigEndian);

    // Bytes of one value of a TIFF/EXIF field type; 0 for unknown types.
    static quint64 TiffValueBytes(quint16 type);
    // The marker after FF D8 FF that opens a JPEG file: any application
    // segment (APP0 to APP15) or a comment; an EXIF-first file, E1, is told
    // apart by its callers.
    static bool IsJpegOpeningMarker(quint8 marker);

    // "hh:mm:ss" with at least two digits each; "" for 0 seconds.
    static QString FormatDuration(quint32 seconds);

    // The bytes of a text with its terminating zero, at most 32: the first
    // zero byte's position + 1 when one lies in the first 32 bytes, else 32.
    static int GetTextLength(const char *text, int available = 32);

    // The capture-date form: empties `infoText`, stores the stored date's
    // digits (without ' ', '-', ':'; at most 31) as the record's DateText and
    // appends "(" + "MMM dd, yyyy hh:mm AP" + ")" with every ':' of the text
    // turned into '-'; a date that does not parse gives "()".
    static void SetCaptureDateText(QString &infoText, tagNTDIR *record, const QByteArray &storedDate);
    // The same without emptying the text first (what is there stays in front).
    static void AppendCaptureDateText(QString &infoText, tagNTDIR *record, const QByteArray &storedDate);
    // Appends "(" width "x" height ")".
    static void AppendDimensionText(QString &infoText, int width, int height);

    // True when `length` bytes at `offset` end at or before `maxEnd`.
    static bool RangeFits(quint64 offset, quint64 length, quint64 maxEnd)
    {
        return offset <= maxEnd && length <= maxEnd - offset;
    }
    // Clears each preview range of the record that ends past `maxEnd` (what a
    // file of the recogniser's kind can hold): such a range is damaged.
    static void DropPreviewsPast(tagNTDIR *record, quint64 maxEnd);

    // Bytes kept from a stored text up to its first zero byte (or all of them).
    static QByteArray TextUpToZero(const QByteArray &bytes);
};
