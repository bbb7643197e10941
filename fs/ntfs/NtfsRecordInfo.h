#pragma once

#include "fs/ntfs/NtfsFileName.h"
#include "fs/ntfs/NtfsRecord.h"

#include <optional>
#include <vector>

// Where one record keeps its file's data or its folder's index.
struct NtfsDataLocation
{
    bool Found = false;
    bool IsIndex = false;          // a folder: IndexRoot / IndexAllocation
    bool HasAttributeList = false; // more of it may lie in extension records
    std::optional<NtfsAttribute> Data;            // the unnamed $DATA
    std::optional<NtfsAttribute> IndexRoot;       // $INDEX_ROOT ($I30 first)
    std::optional<NtfsAttribute> IndexAllocation; // $INDEX_ALLOCATION ($I30 first)
    quint8 DataFlags = 0;          // 0 plain, 1 compressed, 2 encrypted

    bool IsResidentData() const { return Data && !Data->NonResident; }
};

// The facts the scan takes out of one MFT record. Nothing here reads the
// device; every value comes from the checked attributes of the record.
class NtfsRecordInfo
{
public:
    // Every $FILE_NAME of the record that reads whole, in record order: a
    // value lying in part in a stride that failed its update-sequence check
    // holds a cut name (zeros or older bytes where the stride was).
    static std::vector<NtfsFileName> FileNames(const NtfsRecord &record);
    // Whether names of the record may have been lost with such a stride: a
    // $FILE_NAME lies in part in one, or the walk of the attributes ended
    // in one before any attribute that follows the names.
    static bool NamesTorn(const NtfsRecord &record);
    // The name to show: the first name that is not a DOS name; with none, the
    // last DOS name.
    static std::optional<NtfsFileName> LongName(const NtfsRecord &record);
    // The same choice among names gathered elsewhere.
    static std::optional<NtfsFileName> ChooseLongName(const std::vector<NtfsFileName> &names);
    // The DOS 8.3 name when the record has one, else the first name.
    static std::optional<NtfsFileName> ShortName(const NtfsRecord &record);

    struct Times
    {
        quint64 Created = 0;
        quint64 Modified = 0;
        // When the record last changed: no later than the file's deletion,
        // no earlier than its last write (0 where the attribute is short).
        quint64 Changed = 0;
        bool Found = false;
    };
    // Creation, modification and record change times of $STANDARD_INFORMATION.
    static Times StandardTimes(const NtfsRecord &record);
    // File attributes of $STANDARD_INFORMATION (0 when absent).
    static quint32 StandardAttributes(const NtfsRecord &record);
    // The parent folder's record number (of the long name); 0 when none.
    static quint64 ParentRecord(const NtfsRecord &record);

    // A file's data (the unnamed $DATA) or a folder's index.
    static NtfsDataLocation Locate(const NtfsRecord &record);
    // The found-file allocation flag of a data attribute: 1 compressed,
    // 2 encrypted, else 0 (a resident value is always 0).
    static quint8 DataFlagsOf(const NtfsAttribute &data);
};
