/*
 * Decodes a $FILE_NAME value from raw bytes, refusing one too short for its fixed part or its
 * name, and reduces its attribute bits to an allocation flag.
 */
#include "fs/ntfs/NtfsFileName.h"

#include "device/ByteCursor.h"

quint8 NtfsFileName::DataFlags() const
{
    // Compressed is tested first, so a value with both bits set gives 1.
    if (FileAttributes & CompressedAttribute)
        return 1;
    if (FileAttributes & EncryptedAttribute)
        return 2;
    return 0;
}

std::optional<NtfsFileName> NtfsFileName::Parse(const unsigned char *bytes, size_t size)
{
    ByteCursor c(bytes, size);
    if (!c.Has(0, NameOffset))
        return std::nullopt;
    const quint32 units = c.U8(64);
    if (units == 0 || !c.Has(NameOffset, 2 * size_t(units)))
        return std::nullopt;
    NtfsFileName f;
    const quint64 parent = c.U64LE(0);
    // A reference of 0x0003000000000005 splits into record 5 and sequence 3.
    f.ParentRecord = parent & ((quint64(1) << 48) - 1);
    f.ParentSequence = quint16(parent >> 48);
    f.Created = c.U64LE(8);
    f.Modified = c.U64LE(16);
    f.AllocatedSize = c.U64LE(40);
    f.DataSize = c.U64LE(48);
    f.FileAttributes = c.U32LE(56);
    f.NameSpace = c.U8(65);
    QString name(qsizetype(units), Qt::Uninitialized);
    for (quint32 i = 0; i < units; ++i)
        name[qsizetype(i)] = QChar(c.U16LE(NameOffset + 2 * i));
    f.Name = name;
    return f;
}
