/*
 * Checks that a TREEITEM makes its own record from a producer's record and a name passed by
 * reference, and that the producer can change both afterwards without affecting it. It also covers
 * the replacement of an empty name and the limits on the date text.
 */
#include "results/model/EntryIds.h"
#include "results/model/TREEITEM.h"

#include <gtest/gtest.h>

TEST(TREEITEM, EmptyNameBecomesTheDecimalId)
{
    tagNTDIR rec;
    rec.Id = 12345;
    QString name;
    TREEITEM item(&rec, name);
    EXPECT_EQ(name, QStringLiteral("12345")) << "the caller's string changes too";
    EXPECT_EQ(item.Record->Name, QStringLiteral("12345"));

    // Ids are signed, so a negative one keeps its minus sign in the name.
    rec.Id = -1;
    QString other;
    TREEITEM negative(&rec, other);
    EXPECT_EQ(other, QStringLiteral("-1"));
}

TEST(TREEITEM, HolderOwnsADeepCopyOfTheRecord)
{
    tagNTDIR producer;
    producer.Id = 4096;
    producer.ParentId = EntryIds::PhotoGroupFolder;
    producer.Location = 4096;
    producer.Size = 123456;
    producer.Flags = EntryFlags::File;
    producer.CheckState1 = CheckStates::Unchecked;
    producer.Name = QStringLiteral("old name");
    producer.SetDateText(QByteArray("2010:06:15 12:30:45"));
    QString name = QStringLiteral("IMG_0001.JPG");

    // The name argument replaces the record's own "old name" in the copy.
    TREEITEM item(&producer, name);

    // The producer reuses its record for the next hit.
    producer.Name[0] = QLatin1Char('X');
    // Qt strings share their buffers until written to, so the changes here would show up in the
    // holder if it pointed at the producer's data.
    producer.SetDateText(QByteArray("1999:01:01 00:00:00"));
    producer.Size = 1;
    name[0] = QLatin1Char('Y');

    const tagNTDIR &copy = *item.Record;
    EXPECT_EQ(copy.Name, QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(copy.DateText, QByteArray("2010:06:15 12:30:45"));
    EXPECT_EQ(copy.Size, 123456u);
    EXPECT_EQ(copy.Id, 4096);
    EXPECT_EQ(copy.ParentId, EntryIds::PhotoGroupFolder);
    EXPECT_TRUE(copy.IsFile());
    EXPECT_FALSE(copy.IsFolder());
    EXPECT_NE(item.Record.get(), &producer);
}

TEST(TREEITEM, NullRecordGivesAZeroRecord)
{
    QString name;
    // Without a record the holder still gets one, with id 0, hence the name "0".
    TREEITEM item(nullptr, name);
    EXPECT_EQ(name, QStringLiteral("0"));
    EXPECT_EQ(item.Record->Size, 0u);
}

TEST(tagNTDIR, DateTextIsCutAtZeroAnd32Bytes)
{
    tagNTDIR r;
    r.SetDateText(QByteArray(40, 'd'));
    EXPECT_EQ(r.DateText.size(), 32);
    // The explicit length of 9 keeps the embedded zero and "junk" in the input, so it is
    // SetDateText that cuts.
    r.SetDateText(QByteArray("2010\0junk", 9));
    EXPECT_EQ(r.DateText, QByteArray("2010"));
    r.SetDateText(QByteArray());
    EXPECT_TRUE(r.DateText.isEmpty());
}
