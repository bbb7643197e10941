#pragma once

#include <QByteArray>
#include <QString>

// The signed statement of what an update archive is, served beside it: the
// version it installs and the SHA-256 of its bytes. Its Ed25519 signature
// (with the key whose public half the program ships) binds the archive to
// one version, so an older signed archive served behind a newer version
// line is refused. The text is two lines of ASCII, each ended by a line
// feed (the last one may go without):
//
//     Version: 12.0.1.0
//     SHA-256: <64 lower-case hex digits>
//
// Nothing else may stand in it.
class UpdateManifest
{
public:
    static constexpr qint64 kMaxBytes = 4096;

    QString Version;
    QByteArray ArchiveSha256;  // 32 bytes

    // False when text is not exactly the format above.
    static bool Parse(const QByteArray &text, UpdateManifest *out);
    // The manifest text of an archive (what the release tooling signs).
    static QByteArray Format(const QString &version, const QByteArray &archiveSha256);
    // The SHA-256 of a whole file; empty when it cannot be read.
    static QByteArray Sha256OfFile(const QString &path);
};
