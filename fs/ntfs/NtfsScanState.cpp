#include "fs/ntfs/NtfsScanState.h"

#include <algorithm>

std::vector<quint64> NtfsScanState::SuspectFiles()
{
    std::sort(Claims.begin(), Claims.end(),
              [](const ClusterClaim &a, const ClusterClaim &b) { return a.First < b.First; });
    std::vector<quint64> suspects;
    const std::vector<NtfsFreeRange> none;
    const std::vector<NtfsFreeRange> &free = Free ? Free->Ranges() : none;
    size_t f = 0;
    // reach: the live claim (a file's or the metadata's) reaching furthest
    // among those before; a live claim that begins before its end shares
    // clusters with it, and both files are named. That names every file
    // sharing clusters with another: where a claim first meets another
    // file's earlier claim, the reach before it is that file's, or that file
    // was named already. The metadata's claims are all one owner's, and that
    // owner is never named.
    // A deleted claim meets a live claim that begins no later than it when
    // it begins before the reach's end; one that begins after it, when the
    // next live claim begins before its end: open holds the deleted claims
    // since the last live claim, and each live claim settles them all (a
    // later live claim begins no earlier).
    const ClusterClaim *reach = nullptr;
    std::vector<const ClusterClaim *> open;
    const auto name = [&suspects](quint64 record) {
        if (record != MetadataOwner)
            suspects.push_back(record);
    };
    for (const ClusterClaim &c : Claims) {
        if (c.Deleted) {
            if (reach && c.First < reach->End)
                name(c.Record);
            else
                open.push_back(&c);
            continue;
        }
        for (const ClusterClaim *d : open)
            if (c.First < d->End)
                name(d->Record);
        open.clear();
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
    const std::vector<quint64> overwritten = DeletedClaims.Overwritten();
    suspects.insert(suspects.end(), overwritten.begin(), overwritten.end());
    std::sort(suspects.begin(), suspects.end());
    suspects.erase(std::unique(suspects.begin(), suspects.end()), suspects.end());
    return suspects;
}
