#include "RawFileBuilders.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// LibRaw's raw-identify, an independent reader of camera RAW, says what each
// built file claims to be: so the builders lay out the formats as cameras do,
// and the recognisers' tests stand on real layouts.
TEST(CameraRawOracle, LibRawNamesEachBuiltFilesCamera)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("raw-identify"));
    if (tool.isEmpty())
        GTEST_SKIP() << "raw-identify (libraw-bin) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int identified = 0;
    for (const rawfiles::Built &f : rawfiles::All()) {
        const QString path = dir.filePath(QStringLiteral("%1.%2").arg(f.label.section(QLatin1Char(' '), 0, 0), f.typeName));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.bytes);
        out.close();
        QProcess p;
        p.start(tool, {path});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString said = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
        if (f.make.isEmpty()) // a format LibRaw does not read
            continue;
        const QString expected = QStringLiteral(" is a %1 %2 image.").arg(QLatin1String(f.make), QLatin1String(f.model));
        EXPECT_TRUE(said.endsWith(expected)) << qPrintable(f.label) << ": " << qPrintable(said);
        ++identified;
    }
    EXPECT_EQ(identified, 23); // every kind but X3F, which this LibRaw does not read
}
