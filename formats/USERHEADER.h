#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>

// Group byte of a header record, with its stored values. Records written by
// other tools may carry any other value; such a group counts as photo.
enum class HeaderGroup : quint8 { Video = 3, Audio = 5, Photo = 6 };

// One file type that the signature search can find: a row of the header file.
// In memory an ordinary value; UserHeaderCodec reads and writes the 321-byte
// stored record.
struct USERHEADER
{
    static constexpr int NameMaxChars = 259;      // 260-byte field with its zero
    static constexpr int TypeNameMaxChars = 15;   // 16-byte field with its zero
    static constexpr int SignatureMaxBytes = 15;
    static constexpr int UnitBytes = 512;         // a signature lies inside one unit
    static constexpr quint8 FirstUserTypeId = 110;
    static constexpr quint8 LastBuiltInTypeId = 109;

    QString Name;                  // descriptive name, Latin-1
    QString TypeName;              // folder name and extension of the finds ("JPEG, JPG")
    quint32 SignatureOffset = 0;   // byte offset of the signature inside the unit
    quint8 SignatureLength = 0;    // 1..15
    std::array<quint8, SignatureMaxBytes> Signature{};
    quint8 Enabled = 0;
    quint8 FixedByte = 1;          // 1 in every record; nothing tests it
    quint8 TypeId = 0;             // 0..109 built-in, 110..255 user-defined
    quint32 MaxSizeKb = 0;         // size of a find of a user-defined type, in KiB
    quint8 ExactSize = 0;          // 1: a recogniser sizes the find
    HeaderGroup Group = HeaderGroup::Photo;

    bool IsUserDefined() const { return TypeId >= FirstUserTypeId; }
    QByteArray SignatureBytes() const
    {
        return QByteArray(reinterpret_cast<const char *>(Signature.data()),
                          qMin<int>(SignatureLength, SignatureMaxBytes));
    }
    void SetSignature(const QByteArray &bytes)
    {
        Signature.fill(0);
        SignatureLength = quint8(qMin<int>(bytes.size(), SignatureMaxBytes));
        for (int i = 0; i < SignatureLength; ++i)
            Signature[size_t(i)] = quint8(bytes[i]);
    }
    bool operator==(const USERHEADER &o) const
    {
        return Name == o.Name && TypeName == o.TypeName && SignatureOffset == o.SignatureOffset
            && SignatureLength == o.SignatureLength && Signature == o.Signature
            && Enabled == o.Enabled && FixedByte == o.FixedByte && TypeId == o.TypeId
            && MaxSizeKb == o.MaxSizeKb && ExactSize == o.ExactSize && Group == o.Group;
    }
    bool operator!=(const USERHEADER &o) const { return !(*this == o); }
};
