#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <optional>

// A $FILE_NAME value: the attribute in an MFT record, and the key of every
// entry of a folder's index.
struct NtfsFileName
{
    enum Namespace : quint8 { Posix = 0, Win32 = 1, Dos = 2, Win32AndDos = 3 };
    static constexpr size_t NameOffset = 66;
    static constexpr quint32 DirectoryAttribute = 0x10000000;
    static constexpr quint32 CompressedAttribute = 0x00000800;
    static constexpr quint32 EncryptedAttribute = 0x00004000;

    quint64 ParentRecord = 0;    // low 48 bits of the parent reference
    quint16 ParentSequence = 0;
    quint64 Created = 0;         // Windows file times (100 ns since 1601)
    quint64 Modified = 0;
    quint64 AllocatedSize = 0;
    quint64 DataSize = 0;
    quint32 FileAttributes = 0;
    quint8 NameSpace = Posix;
    QString Name;

    bool IsDirectory() const { return (FileAttributes & DirectoryAttribute) != 0; }
    bool IsDosOnly() const { return NameSpace == Dos; }
    // 1 compressed, 2 encrypted, 0 plain (the found-file record's allocation flag).
    quint8 DataFlags() const;

    // The value at bytes, size bytes long: its name must end inside it and
    // hold at least one unit.
    static std::optional<NtfsFileName> Parse(const unsigned char *bytes, size_t size);
};
