#pragma once

#include <QMutex>
#include <QString>

#include <functional>

// Whether the system's answers about the disks may read a disk to learn what
// it holds (file systems, labels, partition types), asked with the path of
// its whole-disk node. A disk found to answer no more (a dying card whose
// every failed read waits for a time-out) is then described from what the
// system knows without reading it. Every disk may be read until a check is
// set. The services that read disks for their answers (DiskToolAnswers,
// VolumeNameSource) derive from it. Thread-safe.
class DiskReadCheck
{
public:
    using Check = std::function<bool(const QString &wholeDiskPath)>;

    // Which disks the answers may read (DiskServices::SetReadCheck).
    void SetReadCheck(Check check);

protected:
    ~DiskReadCheck() = default;
    bool MayReadDisk(const QString &wholeDiskPath) const;

private:
    mutable QMutex m_mutex;
    Check m_check;
};
