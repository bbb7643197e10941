#pragma once

// What the update tests build: an Ed25519 key that signs archives (the
// vendor's side, which the program never has), ZIP archives written by
// libarchive, and install trees in a temporary folder.

#include "update/InstallTree.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QFile>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <cstring>

namespace updatetest {

class TestSigner
{
public:
    TestSigner() { m_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"); }
    ~TestSigner() { EVP_PKEY_free(m_key); }
    TestSigner(const TestSigner &) = delete;
    TestSigner &operator=(const TestSigner &) = delete;

    QByteArray PublicKey() const
    {
        QByteArray key(32, '\0');
        size_t length = size_t(key.size());
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char *>(key.data()), &length);
        return key;
    }

    QByteArray Sign(const QByteArray &message) const
    {
        QByteArray signature(64, '\0');
        size_t length = size_t(signature.size());
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }

private:
    EVP_PKEY *m_key = nullptr;
};

// A ZIP archive in memory, entry by entry.
class ZipBuilder
{
public:
    ZipBuilder()
    {
        m_archive = archive_write_new();
        archive_write_set_format_zip(m_archive);
        archive_write_set_bytes_in_last_block(m_archive, 1);  // no padding after the archive
        archive_write_open(m_archive, &m_bytes, nullptr, &ZipBuilder::Append, nullptr);
    }
    ~ZipBuilder()
    {
        if (m_archive)
            archive_write_free(m_archive);
    }

    ZipBuilder &File(const QString &name, const QByteArray &data, int mode = 0644)
    {
        return Entry(name, AE_IFREG, mode, data, QString());
    }
    ZipBuilder &Folder(const QString &name) { return Entry(name, AE_IFDIR, 0755, QByteArray(), QString()); }
    ZipBuilder &Symlink(const QString &name, const QString &target)
    {
        return Entry(name, AE_IFLNK, 0777, QByteArray(), target);
    }

    QByteArray Finish()
    {
        archive_write_close(m_archive);
        archive_write_free(m_archive);
        m_archive = nullptr;
        return m_bytes;
    }

    // Rewrites the type of a named entry in the central directory (ZIP
    // writers refuse devices, but an archive can still claim one).
    static QByteArray WithEntryMode(QByteArray zip, const QByteArray &name, quint32 mode)
    {
        for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
            const auto *p = reinterpret_cast<const uchar *>(zip.constData() + at);
            const int nameLength = p[28] | (p[29] << 8);
            if (zip.mid(at + 46, nameLength) != name)
                continue;
            const quint32 attributes = (mode << 16) | (p[38] | (p[39] << 8));
            for (int i = 0; i < 4; ++i)
                zip[at + 38 + i] = char((attributes >> (8 * i)) & 0xff);
        }
        return zip;
    }

private:
    ZipBuilder &Entry(const QString &name, int type, int mode, const QByteArray &data, const QString &link)
    {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, name.toUtf8().constData());
        archive_entry_set_filetype(entry, unsigned(type));
        archive_entry_set_perm(entry, mode_t(mode));
        if (!link.isEmpty())
            archive_entry_set_symlink_utf8(entry, link.toUtf8().constData());
        archive_entry_set_size(entry, data.size());
        archive_write_header(m_archive, entry);
        if (!data.isEmpty())
            archive_write_data(m_archive, data.constData(), size_t(data.size()));
        archive_entry_free(entry);
        return *this;
    }

    static la_ssize_t Append(archive *, void *bytes, const void *data, size_t length)
    {
        static_cast<QByteArray *>(bytes)->append(static_cast<const char *>(data), qsizetype(length));
        return la_ssize_t(length);
    }

    archive *m_archive = nullptr;
    QByteArray m_bytes;
};

// A self-signed certificate for 127.0.0.1, made by the openssl tool, as the
// TLS set-up of a local HTTPS server. Empty (null certificate) on failure.
inline QSslConfiguration MakeServerTls(const QString &folder)
{
    const QString key = folder + QStringLiteral("/server-key.pem");
    const QString certificate = folder + QStringLiteral("/server-cert.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    openssl.waitForFinished(30000);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificate);
    QFile keyFile(key);
    if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return tls;
    tls.setLocalCertificate(certificates.first());
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

inline QString AppName()
{
    return InstallTree::FolderName();
}

// The version that the tests' servers offer and their archives hold.
inline const QByteArray kOfferedVersion = "12.0.1.0";

// A product property list that names its program's version.
inline QByteArray ProductList(const QByteArray &version)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>UpdateLink</key>\n\t<string>https://updates.example/</string>\n"
           "\t<key>Version</key>\n\t<string>"
           + version + "</string>\n</dict>\n</plist>\n";
}

// A whole program tree under the archive's top folder, marked by version
// (in its program file and in its product property list).
inline ZipBuilder &AddProgramTree(ZipBuilder &zip, const QByteArray &version)
{
    const QString top = AppName() + QLatin1Char('/');
    zip.Folder(top)
        .Folder(top + QStringLiteral("bin/"))
        .File(top + QStringLiteral("bin/") + AppName(), "program " + version + "\n", 0755)
        .Folder(top + QStringLiteral("share/") + AppName() + QLatin1Char('/'))
        .File(top + QStringLiteral("share/") + AppName() + QLatin1Char('/') + AppName() + QStringLiteral(".plist"),
              ProductList(version))
        .File(top + QStringLiteral("share/") + AppName() + QStringLiteral("/help/page.htm"), version);
    return zip;
}

// The manifest of an archive, written out here as the release tooling
// writes it: the version line and the archive's SHA-256 in lower-case hex.
inline QByteArray ManifestOf(const QByteArray &zip, const QByteArray &version = kOfferedVersion)
{
    return "Version: " + version + "\nSHA-256: "
           + QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex() + "\n";
}

inline bool WriteFile(const QString &path, const QByteArray &data, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An installed program at <parent>/<AppName>, version 1; returns its
// bin folder (the application folder of the running program).
inline QString MakeInstalledTree(const QString &parent)
{
    const QString tree = parent + QLatin1Char('/') + AppName();
    WriteFile(tree + QStringLiteral("/bin/") + AppName(), "program 1\n", true);
    WriteFile(tree + QStringLiteral("/share/") + AppName() + QLatin1Char('/') + AppName() + QStringLiteral(".plist"),
              "<plist>1</plist>");
    WriteFile(tree + QStringLiteral("/share/") + AppName() + QStringLiteral("/old-only.txt"), "1");
    return tree + QStringLiteral("/bin");
}

// Every file below a folder with its bytes, for before/after comparisons.
inline QMap<QString, QByteArray> Snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), it.fileInfo().isFile() ? ReadFile(path) : QByteArray("<dir>"));
    }
    return files;
}

} // namespace updatetest
