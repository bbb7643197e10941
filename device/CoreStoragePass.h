#pragma once

#include "device/StorageListings.h"
#include "device/VOLUMEINFO.h"

#include <QList>

class DiskToolAnswers;

// The last pass over a new volume list: a partition that is the physical
// volume of a CoreStorage group is rewritten to describe the group's logical
// volume (what the user sees and what a scan must read), or marked locked
// when the logical volume has no disk.
class CoreStoragePass
{
public:
    explicit CoreStoragePass(DiskToolAnswers &tools) : m_tools(tools) {}

    void FinishVolumeList(QList<VOLUMEINFO> &devices, const QList<CSVOLUMENODE> &groups);

private:
    static bool Matches(const VOLUMEINFO &record, const CSVOLUMENODE &group);
    void Substitute(VOLUMEINFO &record, const CSVOLUMENODE &group);

    DiskToolAnswers &m_tools;
};
