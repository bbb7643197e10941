/*
 * Probes one path with libblkid for its file system and partition entry, and copies each value
 * into a QString before the probe that owns the bytes is freed.
 */
#include "platform/linux/BlkidProbe.h"

#include <blkid/blkid.h>

namespace {

QString Value(blkid_probe probe, const char *name)
{
    const char *data = nullptr;
    size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &data, &length) != 0 || !data)
        return QString();
    // The length counts the terminating zero.
    return QString::fromUtf8(data, length > 0 ? qsizetype(length) - 1 : 0);
}

} // namespace

BlkidFacts BlkidProbe::Probe(const QString &path)
{
    BlkidFacts facts;
    const QByteArray name = path.toLocal8Bit();
    blkid_probe probe = blkid_new_probe_from_filename(name.constData());
    if (!probe)
        return facts;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
    blkid_probe_enable_partitions(probe, 1);
    // Without this flag the PART_ENTRY_ values are not gathered.
    blkid_probe_set_partitions_flags(probe, BLKID_PARTS_ENTRY_DETAILS);
    // 0 means something was found and 1 nothing, so a blank device still counts as probed; an
    // error or ambivalent signatures give a negative result and leave the facts at their defaults.
    if (blkid_do_safeprobe(probe) >= 0) {
        facts.Probed = true;
        facts.Type = Value(probe, "TYPE");
        facts.Version = Value(probe, "VERSION");
        facts.Label = Value(probe, "LABEL");
        facts.PartTableType = Value(probe, "PTTYPE");
        facts.PartEntryScheme = Value(probe, "PART_ENTRY_SCHEME");
        facts.PartEntryType = Value(probe, "PART_ENTRY_TYPE");
        facts.PartEntryName = Value(probe, "PART_ENTRY_NAME");
    }
    blkid_free_probe(probe);
    return facts;
}
