#pragma once

#include "device/VOLUMEINFO.h"
#include "formats/tagNTDIR.h"
#include "scan/ScanReaderState.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The one codec of the scan-information file, shared by its writer and every
// reader. Little-endian, packed, field by field:
//
//   0     160   header: signature (32), owner text (64), save time (64)
//   160   2678  VOLUMEINFO of the scanned source (VolumeInfoCodec)
//   2838  ...   reader state block, by the record's FsClass (FAT, exFAT, NTFS)
//   then  4     entry count
//   then  ...   entries: 83-byte record, u32 name bytes, UTF-16LE name,
//               u32 text bytes, text
//
// The state block opens with a u64 sector count exactly when
// HasSectorCount(record); both sides use that one test. Its tables are
// always as long as their counts say: the FAT copy FatSectors x sector
// size, the exFAT table FatLength x sector size whenever its mode is not 2,
// the NTFS table that the flag byte names. The sector size is
// SectorSizeOf(record) on both sides.
//
// Entries take the file-system form for FsClass 2, 3, 4 (dates, deleted and
// found-by-signature flags, the exFAT allocation flag at byte 74) and the
// signature form otherwise (the group category at byte 74).
class ScanInfoCodec
{
public:
    static constexpr int HeaderSize = 160;
    static constexpr int VolumeOffset = 160;
    static constexpr int StateOffset = 2838;
    static constexpr int EntrySize = 83;
    static constexpr quint32 DamagedBit = 2;    // in an entry's word at byte 79
    static constexpr quint32 GuessedBit = 4;    // with DamagedBit: the mark is DamageMarks::ClustersGuessed
    static constexpr int MaxNameBytes = 510;   // 255 UTF-16 units
    static constexpr int MaxTextBytes = 32;
    static constexpr int NtfsRunEntryBytes = 14;
    static constexpr int NtfsLocationEntryBytes = 18;
    // The signature text and the owner text of every file.
    static const char Signature[];             // 25 characters
    static constexpr int SignatureBytes = 26;  // compared: the text and its zero
    static const char OwnerText[];

    // --- Shared rules ---
    static bool IsFileSystemForm(const VOLUMEINFO &record);
    // The state block starts with the u64 sector count: the source was an
    // image file or a volume inside one.
    static bool HasSectorCount(const VOLUMEINFO &record);
    // The unit of the stored tables: the record's sector size when it is
    // 512, 1024, 2048 or 4096, else 512.
    static quint32 SectorSizeOf(const VOLUMEINFO &record);

    // --- Writing ---
    static QByteArray EncodeHeader(const QString &saveTime);
    // Empty for a class without a block. False in *ok when a table's length
    // does not match its count (the writer pads or cuts it first).
    static QByteArray EncodeState(const VOLUMEINFO &record, const ScanReaderState &state, bool *ok = nullptr);
    static QByteArray EncodeEntry(const tagNTDIR &record, bool fileSystemForm);

    // --- Reading (every length bounded by its field and by the bytes given) ---
    // The header: signature and owner text must match. The save time out.
    static bool DecodeHeader(QByteArrayView bytes, QString *saveTime, QString *error);
    // The fixed part of an entry (EntrySize bytes) into a zeroed record.
    static void DecodeEntry(QByteArrayView bytes, bool fileSystemForm, tagNTDIR *record);
    // Name and text lengths: false when not allowed.
    static bool NameLengthOk(quint32 bytes) { return bytes % 2 == 0 && bytes <= MaxNameBytes; }
    static bool TextLengthOk(quint32 bytes) { return bytes <= MaxTextBytes; }
};
