#pragma once

#include "formats/USERHEADER.h"

#include <QByteArray>
#include <QString>

// The one reader and writer of the 321-byte stored USERHEADER record of the
// header file. Numbers are big-endian; texts Latin-1 and zero-terminated.
//
//   0-7     two link words, written as 0, ignored when read
//   8-267   descriptive name          268-271 its length (BE u16, two zero bytes)
//   272-287 type name                 288-291 its length (BE u16, two zero bytes)
//   292-295 signature offset (BE u32) 296 signature length  297-311 signature
//   312 enabled  313 fixed byte  314 type id  315-318 maximum KiB (BE u32)
//   319 exact-size flag  320 group
class UserHeaderCodec
{
public:
    static constexpr int RecordBytes = 321;

    // The stored form of a record. Texts longer than their fields are cut.
    static QByteArray Encode(const USERHEADER &header);

    // Reads one record from the first RecordBytes bytes of data. Refuses a
    // short record and one whose signature could not be compared inside a
    // 512-byte unit (length 0 or above 15, or offset + length above 512).
    // Names are taken up to their zero byte and never past their field.
    static bool Decode(const char *data, qint64 size, USERHEADER *out, QString *error = nullptr);
    static bool Decode(const QByteArray &data, USERHEADER *out, QString *error = nullptr)
    {
        return Decode(data.constData(), data.size(), out, error);
    }
};
