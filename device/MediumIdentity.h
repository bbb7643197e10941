#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What tells one medium from another of the same size and format: the serial
// number its file system was given when it was formatted (the FAT volume ID,
// the exFAT and NTFS volume serials, the HFS+ volume identifier), or, where
// its first sectors hold no file system that has one (a whole disk, a blank
// or unknown partition), a digest of what they hold. Two cards of one camera
// differ here though their size, layout and names are alike.
//
// A saved scan keeps the identity of the medium it was made of, so that it
// is resumed only on that medium.
struct MediumIdentity
{
    enum class Kind : quint8 {
        None = 0,        // not known: not read, unreadable, or a scan saved before identities were kept
        FatVolumeId = 1, // the FAT boot sector's volume ID
        ExFatSerial = 2, // the exFAT boot sector's volume serial
        NtfsSerial = 3,  // the NTFS boot sector's volume serial
        HfsVolume = 4,   // the HFS+ / HFSX volume header's identifier (or its creation date)
        Digest = 5,      // a digest of the first sectors (and, for a disk, of its volumes' identities)
    };
    static constexpr int DigestBytes = 16;

    Kind IdKind = Kind::None;
    quint64 Serial = 0;  // the serial kinds
    QByteArray Digest;   // Kind::Digest: DigestBytes bytes

    bool IsKnown() const { return IdKind != Kind::None; }
    bool IsSerial() const { return IsKnown() && IdKind != Kind::Digest; }
    bool operator==(const MediumIdentity &other) const;
    bool operator!=(const MediumIdentity &other) const { return !(*this == other); }

    // The serial as the system's own tools show it: "1A2B-3C4D" for FAT and
    // exFAT, 16 hex digits for NTFS and HFS+; the digest's first 8 bytes in
    // hex; empty when not known.
    QString Text() const;

    static MediumIdentity OfSerial(Kind kind, quint64 serial);
    static MediumIdentity OfDigest(const QByteArray &digest);
};
