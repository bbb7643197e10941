/*
 * Unpacks ZIP files built in memory and judges the extractor by the reason it returns and by what
 * then lies on disk. The archive is written beside its destination folder, so an entry that climbs
 * out would show up next to it. Each case works in a temporary folder of its own. The last test
 * turns to signatures: it signs a few bytes, then changes the bytes, the signature or the key one
 * at a time.
 */
#include "UpdateTestKit.h"

#include "update/ArchiveExtractor.h"
#include "update/UpdateSignature.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace updatetest;
using Refusal = ArchiveExtractor::Refusal;

namespace {

// Writes the ZIP to the destination's path plus ".zip", so ".../out" is unpacked from
// ".../out.zip". The destination itself isn't created here.
ArchiveExtractor::Result ExtractBytes(const QByteArray &zip, const QString &into,
                                      const ArchiveExtractor::Limits &limits = ArchiveExtractor::Limits())
{
    const QString path = into + QStringLiteral(".zip");
    EXPECT_TRUE(WriteFile(path, zip));
    return ArchiveExtractor::Extract(path, into, limits);
}

TEST(ArchiveExtractor, UnpacksFilesAndFoldersWithPlainModes)
{
    QTemporaryDir dir;
    ZipBuilder zip;
    // The folders deep and er have no entries of their own, so the extractor must make them, and
    // the "." part must vanish from the path.
    zip.Folder(QStringLiteral("top/"))
        .File(QStringLiteral("top/run"), "program\n", 04755)  // setuid is dropped
        .File(QStringLiteral("top/./deep/er/data.txt"), "data", 0666)
        .File(QStringLiteral("top/empty"), QByteArray());
    const QString out = dir.filePath(QStringLiteral("out"));
    const ArchiveExtractor::Result result = ExtractBytes(zip.Finish(), out);
    ASSERT_TRUE(result.Ok()) << int(result.Reason) << " " << qPrintable(result.Entry);
    EXPECT_EQ(ReadFile(out + QStringLiteral("/top/deep/er/data.txt")), QByteArray("data"));
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/top/empty")).isFile());
    struct stat run {};
    ASSERT_EQ(::stat(QFile::encodeName(out + QStringLiteral("/top/run")).constData(), &run), 0);
    // The mask keeps the setuid, setgid and sticky bits in view: a setuid bit that survived would
    // read 04755 here.
    EXPECT_EQ(run.st_mode & 07777, 0755u);
    struct stat data {};
    ASSERT_EQ(::stat(QFile::encodeName(out + QStringLiteral("/top/deep/er/data.txt")).constData(), &data), 0);
    // The entry asked for 0666; write access for group and others must be gone.
    EXPECT_EQ(data.st_mode & 07777, 0644u);
}

TEST(ArchiveExtractor, RefusesEntriesThatCouldReachOutsideOrAreNoPlainFiles)
{
    struct Case
    {
        const char *what;
        QByteArray zip;
        Refusal reason;
    };
    QList<Case> cases;
    // A harmless entry comes first, so the refusal can't depend on the bad one leading the
    // archive.
    cases.append({"absolute path", ZipBuilder().File(QStringLiteral("a.txt"), "a").File(QStringLiteral("/tmp/evil"), "x").Finish(),
                  Refusal::AbsolutePath});
    // From out/top the two parent steps lead above out, so evil would land beside it, where the
    // listing below would find it.
    cases.append({"parent reference", ZipBuilder().File(QStringLiteral("top/../../evil"), "x").Finish(),
                  Refusal::ParentReference});
    cases.append({"bare parent", ZipBuilder().Folder(QStringLiteral("../")).Finish(), Refusal::ParentReference});
    cases.append({"symbolic link", ZipBuilder().Symlink(QStringLiteral("top/link"), QStringLiteral("/etc")).Finish(),
                  Refusal::Link});
    // The entry is written as a plain file, then its mode in the central directory becomes
    // 0020644: the character device type 0020000 plus permissions 0644.
    cases.append({"character device",
                  ZipBuilder::WithEntryMode(ZipBuilder().File(QStringLiteral("top/tty"), "").Finish(), "top/tty", 0020644),
                  Refusal::SpecialFile});
    cases.append({"block device",
                  ZipBuilder::WithEntryMode(ZipBuilder().File(QStringLiteral("top/sda"), "").Finish(), "top/sda", 0060644),
                  Refusal::SpecialFile});
    // The second entry must not overwrite the first, which shows as a failed write.
    cases.append({"name used twice",
                  ZipBuilder().File(QStringLiteral("top/a"), "1").File(QStringLiteral("top/a"), "2").Finish(),
                  Refusal::WriteFailed});
    // Nothing is left as a name once the dot is dropped.
    cases.append({"only dots", ZipBuilder().Folder(QStringLiteral("./")).Finish(), Refusal::BadName});
    cases.append({"no archive", QByteArray("this is not a zip archive at all"), Refusal::Unreadable});
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out"));
        // Made beforehand, so the listing below is the same whether or not the extractor got as
        // far as creating it.
        QDir().mkpath(out);
        const ArchiveExtractor::Result result = ExtractBytes(c.zip, out);
        EXPECT_EQ(result.Reason, c.reason) << c.what;
        // Nothing appeared beside the destination.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList({QStringLiteral("out"), QStringLiteral("out.zip")}))
            << c.what;
        // The absolute path lies outside the temporary folder, so the listing can't catch it.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil"))) << c.what;
    }
}

TEST(ArchiveExtractor, ACutOrOversizedArchiveIsRefused)
{
    ZipBuilder zip;
    // The long version text goes into three files, so the tree unpacks to over 600000 bytes.
    AddProgramTree(zip, QByteArray(200000, 'v'));
    const QByteArray whole = zip.Finish();
    {
        QTemporaryDir dir;
        EXPECT_EQ(ExtractBytes(whole.left(whole.size() / 2), dir.filePath(QStringLiteral("o"))).Reason,
                  Refusal::Unreadable);
    }
    {
        QTemporaryDir dir;
        ArchiveExtractor::Limits limits;
        limits.MaxTotalBytes = 100000;
        EXPECT_EQ(ExtractBytes(whole, dir.filePath(QStringLiteral("o")), limits).Reason, Refusal::TooLarge);
    }
    {
        QTemporaryDir dir;
        ArchiveExtractor::Limits limits;
        // The program tree has six entries, three folders and three files, so the fourth breaks
        // the limit.
        limits.MaxEntries = 3;
        EXPECT_EQ(ExtractBytes(whole, dir.filePath(QStringLiteral("o")), limits).Reason, Refusal::TooManyEntries);
    }
}

TEST(UpdateSignature, OnlyTheKeysOwnSignatureOverTheExactBytesPasses)
{
    TestSigner vendor;
    TestSigner stranger;
    const QByteArray archive = "archive bytes";
    const QByteArray signature = vendor.Sign(archive);
    EXPECT_TRUE(UpdateSignature::Verify(archive, signature, vendor.PublicKey()));
    EXPECT_FALSE(UpdateSignature::Verify(archive + "!", signature, vendor.PublicKey()));
    EXPECT_FALSE(UpdateSignature::Verify(archive, stranger.Sign(archive), vendor.PublicKey()));
    EXPECT_FALSE(UpdateSignature::Verify(archive, signature.left(63), vendor.PublicKey()));
    EXPECT_FALSE(UpdateSignature::Verify(archive, signature, QByteArray()));
    QByteArray flipped = signature;
    // Flipping the lowest bit makes the byte differ whatever its value was.
    flipped[10] = char(flipped[10] ^ 1);
    EXPECT_FALSE(UpdateSignature::Verify(archive, flipped, vendor.PublicKey()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(WriteFile(path, archive));
    EXPECT_TRUE(UpdateSignature::VerifyFile(path, signature, vendor.PublicKey()));
    EXPECT_FALSE(UpdateSignature::VerifyFile(dir.filePath(QStringLiteral("none")), signature, vendor.PublicKey()));

    EXPECT_EQ(UpdateSignature::DecodePublicKey(QString::fromLatin1(vendor.PublicKey().toBase64())), vendor.PublicKey());
    EXPECT_TRUE(UpdateSignature::DecodePublicKey(QStringLiteral("not a key")).isEmpty());
    // Eight base64 characters with one pad hold five bytes, not the 32 of a key. The empty result
    // is one that Verify refuses, as shown above.
    EXPECT_TRUE(UpdateSignature::DecodePublicKey(QStringLiteral("c2hvcnQ=")).isEmpty());
}

} // namespace
