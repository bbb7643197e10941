// The scan benchmark as a user runs it: where it saves, what it reports, how
// it ends, and what it reads.

#include "tests/support/Fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct BenchRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

BenchRun RunScanBench(const QStringList &arguments)
{
    BenchRun run;
#ifdef PHOTO_SCAN_BENCH
    QProcess process;
    process.start(QStringLiteral(PHOTO_SCAN_BENCH), arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
#else
    Q_UNUSED(arguments);
#endif
    return run;
}

// The number after "saved " in the save line; -1 when there is none.
qint64 SavedBytes(const QString &out)
{
    static const QRegularExpression line(QStringLiteral("^saved (\\d+) bytes in "),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(out);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Bytes of the recovered files below root (their embedded previews apart).
qint64 RecoveredBytes(const QString &root)
{
    qint64 bytes = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (!file.fileName().startsWith(QLatin1String("T1-")) && !file.fileName().startsWith(QLatin1String("T2-")))
            bytes += file.size();
    }
    return bytes;
}

class ScanBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef PHOTO_SCAN_BENCH
        GTEST_SKIP() << "the benchmark programs are not built";
#endif
    }
};

} // namespace

TEST_F(ScanBench, SavesIntoAFolderItMakesAndReportsTheBytesWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("new/saved finds"));
    const BenchRun run = RunScanBench({fixturePath(QStringLiteral("raw_media.img")), QStringLiteral("--out"), out});
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/Root")).isDir());
    EXPECT_TRUE(run.Out.contains(QStringLiteral(", 9 files found, 9 files saved\n"))) << qPrintable(run.Out);
    EXPECT_GT(SavedBytes(run.Out), 0) << qPrintable(run.Out);
    EXPECT_EQ(SavedBytes(run.Out), RecoveredBytes(out));
}

// A destination that fails part way: a small tmpfs that fills up where one can
// be mounted, else a folder that cannot be written to.
TEST_F(ScanBench, AFailedSaveReportsWhatWasWrittenAndEndsWithAnError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.path();
    const QByteArray outPath = QFile::encodeName(out);
    const bool smallDisk = geteuid() == 0 && ::mount("tmpfs", outPath.constData(), "tmpfs", 0, "size=48k") == 0;
    if (!smallDisk && (geteuid() == 0 || ::chmod(outPath.constData(), 0555) != 0))
        GTEST_SKIP() << "neither a tmpfs can be mounted nor a folder made read-only here";
    const BenchRun run = RunScanBench({fixturePath(QStringLiteral("raw_media.img")), QStringLiteral("--out"), out});
    const qint64 written = RecoveredBytes(out);
    if (smallDisk)
        ::umount2(outPath.constData(), MNT_DETACH);
    else
        ::chmod(outPath.constData(), 0755);

    EXPECT_NE(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("failed"))) << qPrintable(run.Err);
    EXPECT_EQ(SavedBytes(run.Out), written) << qPrintable(run.Out);
    EXPECT_TRUE(run.Out.contains(QStringLiteral(", 9 files found, "))) << qPrintable(run.Out);
    EXPECT_FALSE(run.Out.contains(QStringLiteral(", 9 files saved"))) << qPrintable(run.Out);

    // A destination that cannot be made is refused before the scan.
    QFile blocker(dir.filePath(QStringLiteral("a file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const BenchRun refused = RunScanBench({fixturePath(QStringLiteral("raw_media.img")), QStringLiteral("--out"),
                                          blocker.fileName() + QStringLiteral("/below")});
    EXPECT_NE(refused.ExitCode, 0);
    EXPECT_FALSE(refused.Out.contains(QStringLiteral("scanned ")));
}

// A disk is read where it is, read-only: here an image attached read-only to
// a loop device.
TEST_F(ScanBench, ScansABlockDevice)
{
    const QString losetup = QStandardPaths::findExecutable(QStringLiteral("losetup"), {"/usr/sbin", "/sbin"});
    if (geteuid() != 0 || losetup.isEmpty())
        GTEST_SKIP() << "needs root and losetup to attach a loop device";
    const QString image = fixturePath(QStringLiteral("raw_media.img"));
    QProcess attach;
    attach.start(losetup, {QStringLiteral("-r"), QStringLiteral("--find"), QStringLiteral("--show"), image});
    if (!attach.waitForFinished(60000) || attach.exitCode() != 0)
        GTEST_SKIP() << "no loop device could be attached";
    const QString device = QString::fromLatin1(attach.readAllStandardOutput().trimmed());
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/loop")));
    const BenchRun run = RunScanBench({device});
    QProcess::execute(losetup, {QStringLiteral("-d"), device});

    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    const qint64 bytes = QFileInfo(image).size() / 512 * 512; // a loop device ends at a whole sector
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("scanned %1 bytes in ").arg(bytes))) << qPrintable(run.Out);
    EXPECT_TRUE(run.Out.contains(QStringLiteral(", 9 files found, 0 files saved\n"))) << qPrintable(run.Out);
}
