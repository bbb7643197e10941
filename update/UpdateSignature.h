#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signatures of updates (through OpenSSL). The program ships only
// the public key; the server holds a detached 64-byte signature of the
// update's manifest (UpdateManifest), which names the archive's version and
// SHA-256.
class UpdateSignature
{
public:
    static constexpr int kPublicKeyBytes = 32;
    static constexpr int kSignatureBytes = 64;
    // Archives are hashed and unpacked whole; larger ones are refused.
    static constexpr qint64 kMaxArchiveBytes = qint64(512) * 1024 * 1024;

    // The raw key from its base64 text (as the product property list holds
    // it); empty when the text is no key.
    static QByteArray DecodePublicKey(const QString &base64);

    static bool Verify(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey);
    // The whole file as the message; false when it cannot be read.
    static bool VerifyFile(const QString &path, const QByteArray &signature, const QByteArray &publicKey);
};
