#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The 516-byte trailer that ends every disk-image file the program writes:
// the copied sectors come first, the trailer is always the last 516 bytes.
// Numbers and UTF-16 texts are stored in the writer's byte order, which the
// last byte records (1 little-endian, any other value big-endian).
struct IMAGETRAILER
{
    static constexpr int Size = 516;
    static constexpr int SignatureOffset = 141;
    static constexpr int SignatureFieldLength = 306;
    static constexpr int DeviceNameUnits = 64;
    static constexpr int CreatedTextUnits = 32;
    // The 29 characters a trailer of ours carries at offset 141.
    static const char kSignature[];

    quint64 UnitCount = 0;        // offset 0: image data in 512-byte units
    quint32 ImageType = 0;        // offset 8: kind of source, a MediaKindCode image value
    quint8 FsClassCode = 0;       // offset 12: the source's file-system class
    QString DeviceName;           // offset 13: at most 64 UTF-16 code units
    QByteArray Signature;         // offset 141: the 306 bytes as stored
    QString CreatedText;          // offset 447: at most 32 UTF-16 code units
    quint32 SourceSectorSize = 0; // offset 511
    quint8 ByteOrderFlag = 1;     // offset 515

    // A trailer ready to be written: our signature, little-endian.
    static IMAGETRAILER Blank();

    // The 516 bytes of this trailer, field by field, in the order of ByteOrderFlag.
    QByteArray Encode() const;

    // Reads a trailer from exactly 516 bytes. False with a reason when the
    // input is not 516 bytes long.
    static bool Decode(const QByteArray &bytes, IMAGETRAILER *out, QString *error = nullptr);

    // True when the 29 bytes at offset 141 are our signature (byte 170 is not consulted).
    bool HasOurSignature() const;

    bool IsLittleEndian() const { return ByteOrderFlag == 1; }
};
