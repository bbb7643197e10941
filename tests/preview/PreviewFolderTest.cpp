// The private preview folder: made for this run alone, removed with it,
// copies created only under new names and never through a link.

#include "platform/linux/LinuxDestinationFs.h"
#include "preview/PreviewTempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PreviewTempFolder, PrivateFolderRemovedWithTheRun)
{
    QTemporaryDir parent;
    LinuxDestinationFs fs;
    QString path;
    {
        PreviewTempFolder folder(fs, parent.path());
        ASSERT_TRUE(folder.IsValid());
        path = folder.Path();
        const QFileInfo info(path);
        EXPECT_TRUE(info.isDir());
        EXPECT_FALSE(info.isSymLink());
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                        | QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions());
        const QString name = folder.UniqueName(QStringLiteral("IMG_1.MOV"));
        EXPECT_EQ(name, QStringLiteral("0img_1.mov"));
        EXPECT_EQ(folder.UniqueName(QStringLiteral("a/../b:c")), QStringLiteral("1a..b:c"));
        const int file = folder.CreateFile(name);
        ASSERT_GE(file, 0);
        EXPECT_EQ(fs.Write(file, "abc", 3), DestinationFs::Result::Ok);
        EXPECT_EQ(fs.Close(file), DestinationFs::Result::Ok);
        EXPECT_TRUE(QFileInfo::exists(folder.PathOf(name)));
        // A taken name is refused, never opened again.
        EXPECT_LT(folder.CreateFile(name), 0);
        folder.Remove(folder.PathOf(name));
        EXPECT_FALSE(QFileInfo::exists(folder.PathOf(name)));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(PreviewTempFolder, PlantedLinkIsRefusedAndItsTargetUntouched)
{
    QTemporaryDir parent;
    LinuxDestinationFs fs;
    PreviewTempFolder folder(fs, parent.path());
    ASSERT_TRUE(folder.IsValid());
    // Someone guesses the next name and plants a link to a file of theirs.
    const QString target = parent.filePath(QStringLiteral("victim.txt"));
    {
        QFile victim(target);
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("keep me");
    }
    const QString name = QStringLiteral("5photo.jpg");
    ASSERT_TRUE(QFile::link(target, folder.PathOf(name)));
    EXPECT_LT(folder.CreateFile(name), 0);
    // Removing the copy removes the link only.
    folder.Remove(name);
    EXPECT_FALSE(QFileInfo(folder.PathOf(name)).isSymLink());
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("keep me"));

    // Paths outside the folder and names with a '/' are never removed.
    folder.Remove(target);
    folder.Remove(QStringLiteral("../victim.txt"));
    EXPECT_TRUE(QFileInfo::exists(target));
}
