#pragma once

#include "formats/CaptureDateText.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Entry kind bits of tagNTDIR::Flags.
namespace EntryFlags {
constexpr quint8 Folder = 0x10;
constexpr quint8 File = 0x20;
} // namespace EntryFlags

// Check states of CheckState1..3.
namespace CheckStates {
constexpr quint8 Checked = 1;
constexpr quint8 Partly = 2;
constexpr quint8 Unchecked = 3;
} // namespace CheckStates

// Values of tagNTDIR::Damaged.
namespace DamageMarks {
constexpr quint8 None = 0;
constexpr quint8 Doubted = 1; // the maps hold less than its size, or its bytes are in doubt
// Nothing of it is known to be missing, but the reader guessed where its
// clusters lie (a deleted file's run, a chain past FAT entries that could not
// be read): its bytes may be another file's.
constexpr quint8 ClustersGuessed = 2;
} // namespace DamageMarks

// Group of a signature-scan folder (tagNTDIR::Category) and of a hit.
enum class HitCategory : quint8 { None = 0, Photo = 1, Audio = 2, Video = 3 };

// One found file or folder. A plain value: copying it copies the name and the
// date text (QString and CaptureDateText are values), so a holder's copy never
// shares them with the producer's record. No file stores this record whole.
struct tagNTDIR
{
    // Members are laid out largest first, so a record takes no padding: the
    // model holds one per find, a million in a big scan. The record carries
    // no link words: the model finds its entries by hash, never by a chain.
    quint64 Location = 0;          // first cluster, MFT record number, or start sector
    quint64 Size = 0;              // bytes (folders 0)
    quint64 Preview1Offset = 0;
    quint64 Preview2Offset = 0;
    QString Name;                  // UTF-16 name
    CaptureDateText DateText;      // capture-date text, at most 32 bytes; empty when absent
    qint64 Id = 0;
    qint64 ParentId = 0;
    qint64 ListId = 0;
    qint64 TypeId = 0;
    quint32 Preview1Length = 0;
    quint32 Preview2Length = 0;
    quint32 ModifiedDate = 0;      // DOS date word, or upper half of a FILETIME
    quint32 CreatedDate = 0;
    quint32 ModifiedTime = 0;      // DOS time word, or lower half of a FILETIME
    quint32 CreatedTime = 0;
    quint8 InFilter = 0;
    quint8 MarkedMode = 0;
    quint8 Flags = 0;              // EntryFlags
    quint8 Category = 0;           // HitCategory of a signature-scan folder
    quint8 ListKind = 0;           // 3 when also in the file list by type
    quint8 Deleted = 0;
    quint8 FoundBySignature = 0;
    quint8 AllocationFlag = 0;     // exFAT contiguous / NTFS non-resident
    quint8 MovieKind = 0;
    quint8 SpecialSave = 0;
    quint8 CheckState1 = 0;
    quint8 CheckState3 = 0;
    quint8 CheckState2 = 0;
    // A file: the file system's own maps hold less than the size it
    // records (Size was cut to what they hold), or the reader doubts its
    // bytes; a find by content: its size runs to where the scanned range or
    // the device ended, its end not found there (Size was cut to it); it is
    // saved marked damaged. A folder: its listing could not be
    // read whole, so files listed in the unreadable part are missing from it.
    // A DamageMarks value: any but None marks the entry.
    quint8 Damaged = 0;

    static constexpr int MaxDateTextBytes = 32;

    bool IsFolder() const { return (Flags & EntryFlags::Folder) != 0; }
    bool IsFile() const { return (Flags & EntryFlags::File) != 0; }
    // Sets DateText, cut to MaxDateTextBytes and at its first zero byte.
    void SetDateText(const QByteArray &text);
};
