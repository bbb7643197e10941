#pragma once

#include <QtGlobal>

#include <mutex>
#include <optional>

class NtfsRecord;
class NtfsRecordReader;

// Where the data of the file the scan is filing begins, as the scan worked it
// out from the record it holds: a deleted photo is looked at again by its
// first sector as it is filed, and this spares reading its record once more.
// Holds one answer, only while that file is being filed (Scope); any other
// question is answered from the device as before. Shared with the threads
// that read found files back.
class NtfsFirstSectorHint
{
public:
    // The first device sector of the data of file record `number` (base
    // record `record`): what reading the file back finds as its first sector
    // (false: none, the data is resident or begins with a hole).
    static bool FirstSectorOf(NtfsRecordReader &records, const NtfsRecord &record, quint64 number,
                              quint64 *sector);

    // The answer for record while the scope lasts.
    class Scope
    {
    public:
        Scope(NtfsFirstSectorHint *hint, NtfsRecordReader &records, const NtfsRecord &record, quint64 number);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        NtfsFirstSectorHint *m_hint;
    };

    // The answer held for record, if one is.
    std::optional<bool> Answer(quint64 record, quint64 *sector) const;

private:
    mutable std::mutex m_mutex;
    bool m_held = false;
    quint64 m_record = 0;
    bool m_found = false;
    quint64 m_sector = 0;
};
