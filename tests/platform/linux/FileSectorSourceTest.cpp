#include "platform/linux/FileSectorSource.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FileSectorSource, KeepsOneDescriptorPerPathAndDropsFailedOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.img"));
    const QString b = dir.filePath(QStringLiteral("b.img"));
    for (const QString &p : {a, b}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    FileSectorSource source;
    char buf[512];
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(source.ReadAt(a, quint64(i) * 256, buf, sizeof buf), 512);
        EXPECT_EQ(source.ReadAt(b, 0, buf, sizeof buf), 512);
    }
    EXPECT_EQ(source.OpenCount(), 2);
    source.Forget(a);
    EXPECT_EQ(source.OpenCount(), 1);
    source.Forget(QString());
    EXPECT_EQ(source.OpenCount(), 0);

    // A folder opens read-only but cannot be read: the descriptor is not kept.
    EXPECT_EQ(source.ReadAt(dir.path(), 0, buf, sizeof buf), -1);
    EXPECT_EQ(source.OpenCount(), 0);

    EXPECT_EQ(source.ReadAt(a, 4096, buf, sizeof buf), 0);
    EXPECT_EQ(source.ReadAt(a, ~0ull, buf, sizeof buf), 0);
    EXPECT_EQ(source.ReadAt(a, 0, buf, 0), 0);
    EXPECT_EQ(source.ReadAt(dir.filePath(QStringLiteral("none")), 0, buf, 0), -1);
}
