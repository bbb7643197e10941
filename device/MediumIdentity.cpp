/*
 * Compares, prints and builds medium identities. An identity carries a kind and one payload,
 * either a serial or a digest, and the kind decides which of the two is compared or printed.
 */
#include "device/MediumIdentity.h"

bool MediumIdentity::operator==(const MediumIdentity &other) const
{
    if (IdKind != other.IdKind)
        return false;
    switch (IdKind) {
    // Two unknown identities compare equal, so a caller deciding whether it has the same medium
    // must also ask IsKnown().
    case Kind::None: return true;
    case Kind::Digest: return Digest == other.Digest;
    default: return Serial == other.Serial;
    }
}

QString MediumIdentity::Text() const
{
    switch (IdKind) {
    case Kind::None:
        return QString();
    case Kind::FatVolumeId:
    case Kind::ExFatSerial:
        return QStringLiteral("%1-%2")
            .arg(quint32(Serial >> 16) & 0xFFFF, 4, 16, QLatin1Char('0'))
            .arg(quint32(Serial) & 0xFFFF, 4, 16, QLatin1Char('0'))
            .toUpper();
    case Kind::NtfsSerial:
    case Kind::HfsVolume:
        return QStringLiteral("%1").arg(Serial, 16, 16, QLatin1Char('0')).toUpper();
    case Kind::Digest:
        return QString::fromLatin1(Digest.left(8).toHex()).toUpper();
    }
    return QString();
}

MediumIdentity MediumIdentity::OfSerial(Kind kind, quint64 serial)
{
    MediumIdentity id;
    id.IdKind = kind;
    id.Serial = serial;
    return id;
}

MediumIdentity MediumIdentity::OfDigest(const QByteArray &digest)
{
    MediumIdentity id;
    id.IdKind = Kind::Digest;
    // Cut to the stored length, so that a full hash and its saved prefix compare equal.
    id.Digest = digest.left(DigestBytes);
    return id;
}
