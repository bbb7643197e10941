#include "UpdateTestKit.h"

#include "update/InstallTree.h"
#include "update/UpdateManifest.h"
#include "update/VersionRule.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

using namespace updatetest;

namespace {

const QByteArray kHex = QByteArray(64, 'a');

TEST(UpdateManifest, ReadsOnlyItsOwnTwoLines)
{
    UpdateManifest m;
    ASSERT_TRUE(UpdateManifest::Parse("Version: 12.0.1.0\nSHA-256: " + kHex + "\n", &m));
    EXPECT_EQ(m.Version, QStringLiteral("12.0.1.0"));
    EXPECT_EQ(m.ArchiveSha256, QByteArray(32, char(0xaa)));
    // What the release tooling writes, the program reads.
    const QByteArray sha = QCryptographicHash::hash("archive", QCryptographicHash::Sha256);
    EXPECT_EQ(UpdateManifest::Format(QStringLiteral("13.0.0.0"), sha), ManifestOf("archive", "13.0.0.0"));

    const QList<QByteArray> refused = {
        "Version: 12.0.1.0\nSHA-256: " + kHex,                    // fine without the last line feed ...
        "",                                                         // ... but nothing else
        "Version: 12.0.1.0\n",
        "SHA-256: " + kHex + "\nVersion: 12.0.1.0\n",              // order
        "Version: 12.0.1.0\nSHA-256: " + kHex + "\nExtra: 1\n",
        "Version: 12.0.1.0\nSHA-256: " + kHex + "\n\n",
        "Version: 12.0.1.0\r\nSHA-256: " + kHex + "\r\n",
        "Version: 12.0.1.0\nSHA-256: " + kHex.left(62) + "\n",     // short hash
        "Version: 12.0.1.0\nSHA-256: " + kHex.toUpper() + "\n",
        "Version: 12.0.1.0\nSHA-256: " + kHex.left(63) + "g\n",
        "Version: latest\nSHA-256: " + kHex + "\n",                // no version text
        "Version: 12.0.1.0 extra\nSHA-256: " + kHex + "\n",
        "version: 12.0.1.0\nSHA-256: " + kHex + "\n",
        "Version: 12.0.1.0\nSHA-256: " + kHex + "\n" + QByteArray(5000, ' '),
    };
    for (qsizetype i = 0; i < refused.size(); ++i) {
        UpdateManifest out;
        EXPECT_EQ(UpdateManifest::Parse(refused[i], &out), i == 0) << i;
    }
}

TEST(UpdateManifest, VersionsAreTheSameByTheirParts)
{
    EXPECT_TRUE(VersionRule::SameVersion(QStringLiteral("12.0.1.0"), QStringLiteral(" 12-0-1-0 (spring)")));
    EXPECT_FALSE(VersionRule::SameVersion(QStringLiteral("12.0.1.0"), QStringLiteral("12.0.0.5")));
    EXPECT_FALSE(VersionRule::SameVersion(QStringLiteral("12.0.1.0"), QStringLiteral("02.0.1.0")));
    EXPECT_FALSE(VersionRule::SameVersion(QString(), QString()));
    EXPECT_FALSE(VersionRule::SameVersion(QStringLiteral("<html>"), QStringLiteral("<html>")));
}

TEST(UpdateManifest, ATreeTellsItsVersionInItsProductList)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(AppName());
    const QString list = tree + QStringLiteral("/share/") + AppName() + QLatin1Char('/') + AppName()
                         + QStringLiteral(".plist");
    struct Case
    {
        QByteArray list;
        const char *version;
    };
    const QList<Case> cases = {
        {ProductList("12.0.1.0"), "12.0.1.0"},
        {"<plist><dict><key>Version</key><integer>12</integer></dict></plist>", ""},
        {"<plist><dict><key>Other</key><string>Version</string><key>X</key><string>1</string></dict></plist>", ""},
        {"<plist><dict><key>Name</key><dict><key>Version</key><string>9</string></dict></dict></plist>", ""},
        {"not a list", ""},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteFile(list, c.list));
        EXPECT_EQ(InstallTree::VersionOf(tree), QString::fromLatin1(c.version)) << c.list.constData();
        QFile::remove(list);
    }
    EXPECT_EQ(InstallTree::VersionOf(tree), QString());
    // The list this build ships names the version the program is.
    const QString built = QStringLiteral(PHOTO_BUILD_SHARE_DIR "/../..");
    EXPECT_EQ(InstallTree::VersionOf(built), VersionRule::BuiltInVersion());
}

} // namespace
