// The FAT, exFAT and NTFS walks held against the file systems' own tools on a
// fixed set of generated volumes (fs_differential.py beside this file; the
// benchmark fs_differential.sh runs thousands of them), and each disk's short
// copies (less its last sector, less its volume's, cut inside its volume, cut
// inside a file) against the whole disk, each file a copy cuts against what
// the copy holds of it. A mismatch fails the test unless known_faults.txt
// names its class.

#include "PhotoTestPaths.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct Case
{
    const char *Fs;
    const char *Seeds;
    // The volumes on disks partitioned as the tools leave them ("--maps"), or
    // on disks whose map was moved, lost or wiped ("--lost-maps"); none: bare.
    const char *Maps = nullptr;
};

// Seeds whose shapes cover every cluster size, the FAT types, wide and deep
// trees, long names, fragments and deletions, and for each file system a
// volume of 4096-byte sectors in a copy of a disk of such sectors with an MBR
// (a primary partition: FAT 7, exFAT 76, NTFS 7; a logical one: FAT 3,
// exFAT 4-6, NTFS 2) and with a GUID table (FAT 128, exFAT 7, NTFS 3); small
// enough for a few minutes. FAT 128 holds files without the archive bit
// whose bytes start with a dot; FAT 4 is a FAT16 volume whose copy cut inside
// it holds fewer clusters than a FAT16 volume has.
// With --maps, two small volumes each on disks as Windows, Linux and the
// partitioning tools leave them: a GUID table whose first entry is a Windows
// recovery partition (FAT 21), the Windows layout of EFI system, reserved,
// data and recovery partitions (NTFS 58), entries deleted in place (exFAT
// 58), a hybrid MBR (NTFS 17), an MBR written over an old GUID table (exFAT
// 20) and a Linux extended partition (FAT 59).
// With --lost-maps, small volumes each on a disk whose GUID entries the
// header places away from sector 2 (FAT 21), whose GUID table lost its
// primary header (FAT 196, NTFS 37: their short copies are searched for the
// volume, cut by the copy's end), whose map was wiped (exFAT 58 an MBR, NTFS
// 58 a GUID table), or beside blank partitions (exFAT 48 of a GUID table,
// NTFS 17 of an MBR).
const Case kCases[] = {
    {"fat", "1-7,128"},
    {"exfat", "1-7,76"},
    {"ntfs", "1-7"},
    {"fat", "21,59", "--maps"},
    {"exfat", "20,58", "--maps"},
    {"ntfs", "17,58", "--maps"},
    {"fat", "21,196", "--lost-maps"},
    {"exfat", "48,58", "--lost-maps"},
    {"ntfs", "17,37,58", "--lost-maps"},
};

class FsDifferential : public ::testing::TestWithParam<Case>
{
};

TEST_P(FsDifferential, EveryFileAsTheToolsSeeIt)
{
#ifndef PHOTO_SCAN_BENCH
    GTEST_SKIP() << "the benchmark programs are not built";
#else
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for loop devices and FUSE mounts";
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is not installed";
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = {QStringLiteral(PHOTO_TEST_SOURCE_DIR "/differential/fs_differential.py"),
                        QStringLiteral("--scan-bench"), QStringLiteral(PHOTO_SCAN_BENCH), QStringLiteral("--fs"),
                        QString::fromLatin1(GetParam().Fs), QStringLiteral("--seeds"),
                        QString::fromLatin1(GetParam().Seeds), QStringLiteral("--short"), QStringLiteral("--allow"),
                        QStringLiteral(PHOTO_TEST_SOURCE_DIR "/differential/known_faults.txt")};
    if (GetParam().Maps)
        args << QString::fromLatin1(GetParam().Maps);
    run.start(python, args);
    ASSERT_TRUE(run.waitForFinished(540000)) << "the comparison did not end";
    const QString out = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << qPrintable(out);
#endif
}

INSTANTIATE_TEST_SUITE_P(Volumes, FsDifferential, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             const std::string maps = info.param.Maps ? info.param.Maps : "";
                             return std::string(info.param.Fs)
                                    + (maps == "--maps" ? "_maps" : maps == "--lost-maps" ? "_lost_maps" : "");
                         });

} // namespace
