/*
 * Checks that recent image paths are kept in a settings array that grows to ten entries, after
 * which a new path overwrites the slot picked by a running counter.
 */
#include "imaging/RecentImages.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(RecentImagesTest, TheRingKeepsTenPaths)
{
    QTemporaryDir dir;
    QSettings s(dir.filePath("info.ini"), QSettings::IniFormat);
    for (int i = 0; i < 4; ++i)
        RecentImages::Add(s, QStringLiteral("/p%1.dmg").arg(i));
    EXPECT_EQ(s.value("Imaging/size").toInt(), 4);
    RecentImages::Add(s, QStringLiteral("/p4.dmg"));
    EXPECT_EQ(s.value("Imaging/size").toInt(), 5);
    EXPECT_EQ(s.value("Imaging/5/Imaging").toString(), QStringLiteral("/p4.dmg")); // index 4, stored from 1

    s.setValue("ImagingCount", 23);
    for (int i = 5; i < 10; ++i)
        RecentImages::Add(s, QStringLiteral("/p%1.dmg").arg(i));
    EXPECT_EQ(s.value("Imaging/size").toInt(), 10);
    const int count = s.value("ImagingCount").toInt();
    RecentImages::Add(s, QStringLiteral("/new.dmg"));
    EXPECT_EQ(s.value("Imaging/size").toInt(), 10);
    // The counter as it stood before the call picks the slot, counted from 1: a count of 28 gives
    // 28 % 10 + 1 = 9, so the path goes to Imaging/9.
    EXPECT_EQ(s.value(QStringLiteral("Imaging/%1/Imaging").arg(count % 10 + 1)).toString(),
              QStringLiteral("/new.dmg"));
    EXPECT_EQ(s.value("ImagingCount").toInt(), count + 1);
}
