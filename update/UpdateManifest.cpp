/*
 * Reads and writes the two-line manifest and hashes the archive it describes. Parse and Format
 * share the key texts, so both sides of the format change together, and Parse fills its output
 * only after the whole text has passed.
 */
#include "update/UpdateManifest.h"

#include "update/VersionRule.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>

namespace {

constexpr int kShaBytes = 32;
const QByteArray kVersionKey = QByteArrayLiteral("Version: ");
const QByteArray kShaKey = QByteArrayLiteral("SHA-256: ");

bool IsLowerHex(const QByteArray &text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

bool UpdateManifest::Parse(const QByteArray &text, UpdateManifest *out)
{
    if (text.size() > kMaxBytes)
        return false;
    QByteArray body = text;
    // Only one line feed is dropped. With two at the end, the split below yields three parts and
    // the text is refused.
    if (body.endsWith('\n'))
        body.chop(1);
    const QList<QByteArray> lines = body.split('\n');
    // The count is tested first, since lines[1] exists only when it holds.
    if (lines.size() != 2 || !lines[0].startsWith(kVersionKey) || !lines[1].startsWith(kShaKey))
        return false;
    const QByteArray version = lines[0].mid(kVersionKey.size());
    const QByteArray hex = lines[1].mid(kShaKey.size());
    for (char c : version) {
        // This range also shuts out spaces and carriage returns.
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    if (!VersionRule::LooksLikeVersion(QString::fromLatin1(version)) || hex.size() != 2 * kShaBytes
        || !IsLowerHex(hex))
        return false;
    out->Version = QString::fromLatin1(version);
    out->ArchiveSha256 = QByteArray::fromHex(hex);
    return true;
}

QByteArray UpdateManifest::Format(const QString &version, const QByteArray &archiveSha256)
{
    return kVersionKey + version.toLatin1() + '\n' + kShaKey + archiveSha256.toHex() + '\n';
}

QByteArray UpdateManifest::Sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result();
}
