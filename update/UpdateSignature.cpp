/*
 * Verifies Ed25519 signatures with OpenSSL. Verify and VerifyFile both end in VerifyBytes, which
 * answers false for a wrong size, a failed allocation and a mismatch alike, so callers cannot tell
 * these apart.
 */
#include "update/UpdateSignature.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

bool VerifyBytes(const unsigned char *message, size_t length, const QByteArray &signature,
                 const QByteArray &publicKey)
{
    // The sizes are settled before the raw pointers go to OpenSSL.
    if (signature.size() != UpdateSignature::kSignatureBytes
        || publicKey.size() != UpdateSignature::kPublicKeyBytes)
        return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()),
        size_t(publicKey.size())));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!key || !context)
        return false;
    // The digest type stays null because Ed25519 does its own hashing; naming one makes the call
    // fail.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // The result is 1 for a match, 0 for a mismatch and may be negative for other errors, so it
    // must be compared with 1 and not used as a truth value.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), message, length)
           == 1;
}

} // namespace

QByteArray UpdateSignature::DecodePublicKey(const QString &base64)
{
    // Without the abort option Qt skips invalid characters, and a damaged text could still decode
    // to something.
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kPublicKeyBytes)
        return QByteArray();
    return decoded.decoded;
}

bool UpdateSignature::Verify(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey)
{
    return VerifyBytes(reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
                       signature, publicKey);
}

bool UpdateSignature::VerifyFile(const QString &path, const QByteArray &signature, const QByteArray &publicKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxArchiveBytes)
        return false;
    // An empty file cannot be mapped, so it is verified as an empty message.
    if (file.size() == 0)
        return Verify(QByteArray(), signature, publicKey);
    const uchar *bytes = file.map(0, file.size());
    if (bytes == nullptr)
        return false;
    const bool good = VerifyBytes(bytes, size_t(file.size()), signature, publicKey);
    // The mapping may go only now, after VerifyBytes has read from it.
    file.unmap(const_cast<uchar *>(bytes));
    return good;
}
