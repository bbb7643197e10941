#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One CoreStorage logical volume group: its first physical and first logical
// volume.
struct CSVOLUMENODE
{
    QString LvUuid; // at most 64 characters
    QString PvDisk; // at most 24 characters
    QString LvDisk; // empty when the logical volume has no disk (locked)
    quint64 LvSize = 0;
    QString LvName; // at most 128 UTF-16 units
};

// One APFS volume with the container and physical store it lives on.
struct APFSVOLUMENODE
{
    QString ContainerDisk;
    QString StoreWholeDisk;
    QString StoreDisk;
    QString VolumeDisk;
};

// A disk model with its serial number, as the device registry lists them.
struct SERIALNODE
{
    bool Used = false;
    QString Model;
    QString Serial;
};

// Readers of the listings that the whole-disk discovery and the volume-list
// build take from the system's tools. Pure functions over the answer lines.
class StorageListings
{
public:
    // Logical volume groups of a "cs list" answer.
    static QList<CSVOLUMENODE> ReadCoreStorageList(const QStringList &answer);

    // APFS volumes of an "apfs list" answer.
    static QList<APFSVOLUMENODE> ReadApfsList(const QStringList &answer);

    // The values of the lines carrying `key` (for example "\"Model\" ="):
    // each trimmed non-empty line that splits at the key into exactly two
    // non-empty parts gives its second part without double quotes, trimmed.
    static QStringList ReadRegistryValues(const QStringList &answer, const QString &key);

    // Model and serial lists paired by index; empty when the counts differ.
    static QList<SERIALNODE> PairSerials(const QStringList &models, const QStringList &serials);

    // Whether integrity protection counts as on, from the system version text
    // and the protection tool's answer (only asked on 10.13 and 10.14).
    static bool IsIntegrityProtectionOn(const QString &versionText, const QStringList &statusAnswer);

    // Whether the protection tool needs to be asked at all for this version.
    static bool VersionNeedsProtectionCheck(const QString &versionText);

    // The volume identifiers of a disk listing, the last word of every line
    // with words, each once in order of first appearance.
    static QStringList ReadListingIdentifiers(const QStringList &answer);
};
