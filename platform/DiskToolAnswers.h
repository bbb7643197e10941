#pragma once

#include "platform/DiskReadCheck.h"

#include <QString>
#include <QStringList>

// The answers of the system's disk tools, line by line. Each answer carries
// the keys and columns that the discovery reads; a tool that has nothing to
// say gives an empty list. Names passed in are checked kernel names (or "/"
// for the root volume) and device paths built from them; nothing here runs a
// shell.
class DiskToolAnswers : public DiskReadCheck
{
public:
    virtual ~DiskToolAnswers() = default;

    // Facts of one disk or volume ("Volume Name:", "Mount Point:",
    // "Mounted:", "Partition Type:", "File System Personality:",
    // "File System:", "Total Size:", "Ejectable:", "Protocol:",
    // "Part of Whole:", "Booter Disk:" ...). `identifier` is a kernel name or
    // "/" (the volume mounted at the root).
    virtual QStringList DiskInfo(const QString &identifier) = 0;

    // Partitions of one disk, one line each, the identifier last.
    virtual QStringList DiskList(const QString &diskName) = 0;

    // Logical volume groups and APFS containers.
    virtual QStringList CoreStorageList() = 0;
    virtual QStringList ApfsList() = 0;

    // Device registry lines carrying "\"Model\" =" and "\"Serial Number\" =".
    virtual QStringList RegistryModelLines() = 0;
    virtual QStringList RegistrySerialLines() = 0;

    // System version ("ProductVersion:") and integrity protection status
    // ("System Integrity Protection status:").
    virtual QStringList SystemVersion() = 0;
    virtual QStringList IntegrityProtectionStatus() = 0;

    // Partition listings: Apple map dump ("N: type name length @ start"),
    // GUID table ("start size index contents") and MBR table (five header
    // lines, then " N: id ... [ start - size] type words").
    virtual QStringList ApplePartitionListing(const QString &devicePath) = 0;
    virtual QStringList GptListing(const QString &diskName) = 0;
    virtual QStringList MbrListing(const QString &devicePath) = 0;
};
