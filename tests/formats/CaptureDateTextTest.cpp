// The date text of a find as the record keeps it: every byte and length as
// given, a copy of its own, and read back as the QByteArray it stands for.
#include "formats/CaptureDateText.h"
#include "formats/tagNTDIR.h"

#include <gtest/gtest.h>

#include <utility>

TEST(CaptureDateText, KeepsEveryTextAsGiven)
{
    const QByteArray texts[] = {
        QByteArray(),
        QByteArray("2"),
        QByteArray("20100615123045"),
        QByteArray(32, '9'),
        QByteArray(300, 'x'),                // longer than a record's text: kept whole
        QByteArray("2010\0junk", 9),         // a zero inside
        QByteArray("\xff\x80 :-", 5),        // any byte
    };
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.toHex().toStdString());
        const CaptureDateText kept(text);
        EXPECT_EQ(kept.isEmpty(), text.isEmpty());
        EXPECT_EQ(kept.size(), text.size());
        EXPECT_EQ(QByteArray(kept.constData(), kept.size()), text);
        EXPECT_EQ(kept.constData()[kept.size()], '\0') << "a zero follows the bytes";
        EXPECT_EQ(kept.toByteArray(), text);
        const QByteArray read = kept; // read where a QByteArray was read
        EXPECT_EQ(read, text);
        EXPECT_TRUE(kept == text && text == kept && !(kept != text));
        EXPECT_FALSE(kept == text + 'z');
        EXPECT_FALSE(kept == CaptureDateText(text + 'z'));
    }
}

TEST(CaptureDateText, CopiesAndMovesNeverShareTheBytes)
{
    CaptureDateText a(QByteArray("20100615123045"));
    CaptureDateText b = a;
    EXPECT_NE(a.constData(), b.constData());
    b = QByteArray("19990101000000");
    EXPECT_EQ(a, QByteArray("20100615123045"));
    EXPECT_EQ(b, QByteArray("19990101000000"));

    a = b; // copy-assigned
    b.clear();
    EXPECT_EQ(a, QByteArray("19990101000000"));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.size(), 0);
    EXPECT_STREQ(b.constData(), "");

    CaptureDateText moved = std::move(a);
    EXPECT_EQ(moved, QByteArray("19990101000000"));
    EXPECT_TRUE(a.isEmpty()); // a moved-from text is empty
    b = std::move(moved);
    EXPECT_EQ(b, QByteArray("19990101000000"));

    // Assigned from its own bytes, as a reader's round trip does.
    CaptureDateText &self = b;
    b = self;
    EXPECT_EQ(b, QByteArray("19990101000000"));
    b = b.toByteArray();
    EXPECT_EQ(b, QByteArray("19990101000000"));
    b = QByteArray();
    EXPECT_TRUE(b.isEmpty());
}

TEST(CaptureDateText, RecordCopiesCarryTheirOwnText)
{
    tagNTDIR producer;
    producer.SetDateText(QByteArray("20100615123045"));
    tagNTDIR copy = producer;
    producer.SetDateText(QByteArray("1999"));
    EXPECT_EQ(copy.DateText, QByteArray("20100615123045"));
    tagNTDIR moved = std::move(copy);
    EXPECT_EQ(moved.DateText, QByteArray("20100615123045"));
    copy = moved;
    EXPECT_EQ(copy.DateText, moved.DateText);
}
