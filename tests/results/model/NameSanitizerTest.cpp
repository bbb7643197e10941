/*
 * Checks how an arbitrary string becomes a single path component: slashes and control characters
 * are removed, a dot name or an empty result gives way to a fallback, and the length is held to
 * 255 bytes. Tables of input and expected output run through Sanitize, with the fallback left out
 * or given as text or a number. The length checks measure UTF-8 bytes, not QString units.
 */
#include "results/model/NameSanitizer.h"

#include <gtest/gtest.h>

TEST(NameSanitizer, MakesEveryNameOnePathComponent)
{
    struct Case {
        QString in;
        // A row expecting "17" gets the fallback because nothing usable was left.
        // "../../etc/passwd" loses three slashes but keeps its four dots, since the joined text is
        // no longer a dot name.
        QString out;
    } cases[] = {
        {QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("....etcpasswd")},
        {QStringLiteral("a/b"), QStringLiteral("ab")},
        {QString::fromUtf16(u"a\u0000b\u0001c\u007Fd\u0085e", 9), QStringLiteral("abcde")},
        {QStringLiteral(".."), QStringLiteral("17")},
        {QStringLiteral("."), QStringLiteral("17")},
        {QString(), QStringLiteral("17")},
        {QStringLiteral("/"), QStringLiteral("17")},
        {QStringLiteral("caf\u00e9 \u65e5\u672c.png"), QStringLiteral("caf\u00e9 \u65e5\u672c.png")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NameSanitizer::Sanitize(c.in, QStringLiteral("17")), c.out) << qPrintable(c.in);
    // The fallback is held to the same rule: when it is a dot name too, an underscore is returned.
    EXPECT_EQ(NameSanitizer::Sanitize(QStringLiteral(".."), QStringLiteral("..")), QStringLiteral("_"));
}

TEST(NameSanitizer, CutsTo255BytesKeepingTheExtension)
{
    const QString longAscii = QString(300, QLatin1Char('a')) + QStringLiteral(".JPEG");
    const QString cut = NameSanitizer::Sanitize(longAscii);
    EXPECT_EQ(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".JPEG")));

    // Multi-byte characters are never split.
    const QString wide = QString(200, QChar(0x65E5)) + QStringLiteral(".png");
    // Each of these characters takes three bytes, and the 251 bytes left beside ".png" are not a
    // multiple of three, so the result can fall short of 255.
    const QByteArray bytes = NameSanitizer::Sanitize(wide).toUtf8();
    EXPECT_LE(bytes.size(), 255);
    EXPECT_TRUE(bytes.endsWith(".png"));
    // A split character would decode to U+FFFD and encode differently, so an equal round trip
    // shows the cut fell between characters.
    EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);

    // An over-long "extension" is not kept whole.
    const QString noStem = QStringLiteral("x.") + QString(400, QLatin1Char('e'));
    EXPECT_EQ(NameSanitizer::Sanitize(noStem).toUtf8().size(), 255);
}

TEST(NameSanitizer, KeepsWholeCodePointsAndReplacesLoneSurrogates)
{
    const QString pair = QString::fromUtf16(u"\U0001F600.jpg");
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {pair, pair},
        {QString::fromUtf16(u"a\xD800" u"b", 3), QString::fromUtf16(u"a\uFFFDb")},
        {QString::fromUtf16(u"\xDC00/x", 3), QString::fromUtf16(u"\uFFFDx")},
        {QString::fromUtf16(u"x\xD83D", 2), QString::fromUtf16(u"x\uFFFD")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NameSanitizer::Sanitize(c.in), c.out);

    // Four-byte characters count as four bytes, and are never split.
    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += pair.left(2);
    emoji += QStringLiteral(".png");
    const QByteArray bytes = NameSanitizer::Sanitize(emoji).toUtf8();
    EXPECT_EQ(bytes.size(), 62 * 4 + 4); // 251 bytes for the stem hold 62 of them
    EXPECT_TRUE(bytes.endsWith(".png"));
    EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
}

TEST(NameSanitizer, GivesAGoodNameBackUntouchedAndTheIdOnlyWhenNeeded)
{
    const QString good = QStringLiteral("IMG_0001.JPG");
    // Equal constData pointers mean the result shares the input's buffer: a name that needs no
    // change is not copied.
    EXPECT_EQ(NameSanitizer::Sanitize(good, qint64(17)).constData(), good.constData());
    EXPECT_EQ(NameSanitizer::Sanitize(good).constData(), good.constData());

    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {good, good},
        {QStringLiteral("a/b"), QStringLiteral("ab")},
        {QString(), QStringLiteral("17")},
        {QStringLiteral(".."), QStringLiteral("17")},
        {QStringLiteral("\x01\x02"), QStringLiteral("17")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NameSanitizer::Sanitize(c.in, qint64(17)), c.out) << qPrintable(c.in);
}
