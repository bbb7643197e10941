#include "fs/ntfs/NtfsScanState.h"

#include <algorithm>

std::vector<quint64> NtfsScanState::SuspectLiveFiles()
{
    std::sort(LiveClaims.begin(), LiveClaims.end(),
              [](const LiveClaim &a, const LiveClaim &b) { return a.First < b.First; });
    std::vector<quint64> suspects;
    const std::vector<NtfsFreeRange> none;
    const std::vector<NtfsFreeRange> &free = Free ? Free->Ranges() : none;
    size_t f = 0;
    // reach: the claim reaching furthest among those before; a claim that
    // begins before its end shares clusters with it, and both files are
    // named. That names every file sharing clusters with another: where a
    // claim first meets another file's earlier claim, the reach before it
    // is that file's, or that file was named already. The metadata's claims
    // are all one owner's, and that owner is never named.
    const LiveClaim *reach = nullptr;
    const auto name = [&suspects](quint64 record) {
        if (record != MetadataOwner)
            suspects.push_back(record);
    };
    for (const LiveClaim &c : LiveClaims) {
        while (f < free.size() && free[f].End() <= c.First)
            ++f;
        if (f < free.size() && free[f].First < c.End)
            name(c.Record);
        if (reach && c.First < reach->End && reach->Record != c.Record) {
            name(c.Record);
            name(reach->Record);
        }
        if (!reach || c.End > reach->End)
            reach = &c;
    }
    std::sort(suspects.begin(), suspects.end());
    suspects.erase(std::unique(suspects.begin(), suspects.end()), suspects.end());
    return suspects;
}
