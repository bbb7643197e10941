#include "update/UpdateLinkPolicy.h"
#include "update/UpdateSchedule.h"
#include "update/UpdateSettingsStore.h"
#include "SettingsFolder.h"
#include "update/VersionRule.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Offer = VersionRule::Offer;

TEST(VersionRule, OffersByTheFirstGreaterPart)
{
    const QString builtIn = VersionRule::BuiltInVersion();
    struct Case
    {
        const char *line;
        const char *known;
        Offer expected;
    } cases[] = {
        {"12.0.0.0", "12.0.0.0", Offer::None},   // known and equal
        {"12.0.0.0", "", Offer::None},           // equal
        {"12.0.1.0", "12.0.0.0", Offer::Minor},
        {"12.1.0.0", "", Offer::Minor},
        {"12.0.0.9", "", Offer::Minor},
        {"13.0.0.0", "12.0.0.0", Offer::Major},
        {"20.0.0.0", "", Offer::Major},
        {"11.9.9.9", "", Offer::None},           // older
        {"12.0.0.0.1", "12.0.0.0", Offer::None}, // contains the recorded version
        {"12.0.1.0", "12.0.1.0", Offer::None},   // installed before
        {"12.0.2.0", "12.0.1.0", Offer::Minor},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VersionRule::Compare(QString::fromLatin1(c.line), builtIn, QString::fromLatin1(c.known)),
                  c.expected)
            << c.line << " known " << c.known;
    }
    EXPECT_EQ(VersionRule::ValueOf(QStringLiteral("12.0.0.0")), 12000u);
    EXPECT_EQ(VersionRule::ValueOf(QStringLiteral("11.9.9.9")), 11999u);
}

TEST(VersionRule, OnlyDigitsAtTheFixedPlacesMakeAVersion)
{
    for (const char *good : {"12.0.0.0", "13.1.2.3 beta", "12-0-1-0"})
        EXPECT_TRUE(VersionRule::LooksLikeVersion(QString::fromLatin1(good))) << good;
    for (const char *bad : {"", "12.0.0", "<!DOCTYPE html>", "v12.0.0.0", "1.0.0.0.0", "12.0.10.0", "\x89PNG\r\n"})
        EXPECT_FALSE(VersionRule::LooksLikeVersion(QString::fromLatin1(bad))) << bad;
}

TEST(UpdateSchedule, EachAnchorMakesItsDaysDue)
{
    // 2026-03-04 is a Wednesday (weekday 3); 2026-02-28 the last day of February.
    const QDate wednesday(2026, 3, 4);
    const QDate thursday(2026, 3, 5);
    struct Case
    {
        const char *interval;
        const char *anchor;
        QDate today;
        bool due;
    } cases[] = {
        {"Daily", "Daily", wednesday, true},
        {"Daily", "", thursday, true},
        {"Weekly", "3", wednesday, true},
        {"Weekly", "3", thursday, false},
        {"Weekly", "3", QDate(2026, 3, 11), true},  // a week later
        {"Monthly", "4", wednesday, true},
        {"Monthly", "4", thursday, false},
        {"Monthly", "4", QDate(2026, 4, 4), true},
        {"Monthly", "31", QDate(2026, 2, 28), false},  // no 31st in February
        {"Monthly", "31", QDate(2026, 3, 31), true},
        {"Weekly", "Daily", wednesday, false},  // no number: never
        {"", "3", wednesday, false},            // checks switched off
        {"Fortnightly", "3", wednesday, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UpdateSchedule::IsDue(QString::fromLatin1(c.interval), QString::fromLatin1(c.anchor), c.today), c.due)
            << c.interval << " " << c.anchor << " " << qPrintable(c.today.toString(Qt::ISODate));
    }
    EXPECT_EQ(UpdateSchedule::AnchorFor(QStringLiteral("Weekly"), wednesday), QStringLiteral("3"));
    EXPECT_EQ(UpdateSchedule::AnchorFor(QStringLiteral("Monthly"), QDate(2026, 3, 31)), QStringLiteral("31"));
    EXPECT_EQ(UpdateSchedule::AnchorFor(QStringLiteral("Daily"), wednesday), QStringLiteral("Daily"));
    EXPECT_TRUE(UpdateSchedule::AnchorFor(QString(), wednesday).isEmpty());
}

class UpdateStore : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    SettingsFolder m_settings{m_dir.path()};
};

TEST_F(UpdateStore, DefaultsOnlyWhenNoIntervalIsStored)
{
    const QDate wednesday(2026, 3, 4);
    UpdateSettingsStore::WriteDefaults(wednesday);
    UpdateSettingsStore::Options options = UpdateSettingsStore::Read();
    EXPECT_TRUE(options.CheckForUpdate);
    EXPECT_EQ(options.Interval, QStringLiteral("Weekly"));
    EXPECT_EQ(options.Anchor, QStringLiteral("3"));
    // An empty interval (checks off) is an entry too: defaults leave it.
    UpdateSettingsStore::Save(false, QStringLiteral("Monthly"), wednesday);
    UpdateSettingsStore::WriteDefaults(QDate(2026, 3, 5));
    options = UpdateSettingsStore::Read();
    EXPECT_FALSE(options.CheckForUpdate);
    EXPECT_TRUE(options.Interval.isEmpty());
    EXPECT_EQ(options.Anchor, QStringLiteral("3"));  // kept while off
}

TEST_F(UpdateStore, SavingWithChecksOnMovesTheAnchorToTheDayOfTheSave)
{
    UpdateSettingsStore::Save(true, QStringLiteral("Monthly"), QDate(2026, 3, 31));
    EXPECT_EQ(UpdateSettingsStore::Read().Anchor, QStringLiteral("31"));
    UpdateSettingsStore::Save(true, QStringLiteral("Daily"), QDate(2026, 3, 31));
    EXPECT_EQ(UpdateSettingsStore::Read().Anchor, QStringLiteral("Daily"));
    UpdateSettingsStore::Save(true, QStringLiteral("Weekly"), QDate(2026, 3, 8));  // a Sunday
    const UpdateSettingsStore::Options options = UpdateSettingsStore::Read();
    EXPECT_EQ(options.Interval, QStringLiteral("Weekly"));
    EXPECT_EQ(options.Anchor, QStringLiteral("7"));
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vantrel"),
                    QStringLiteral("KWUZPreferences"));
    EXPECT_TRUE(store.fileName().startsWith(m_dir.path()));
}

TEST(UpdateLinkPolicy, HttpsOnlyAndPlainHttpOnlyToTheTestServer)
{
    UpdateLinkPolicy policy;
    EXPECT_TRUE(policy.Allows(QUrl(QStringLiteral("https://updates.example/a/b.txt"))));
    EXPECT_TRUE(policy.Allows(QUrl(QStringLiteral("HTTPS://updates.example/a/b.txt"))));
    EXPECT_FALSE(policy.Allows(QUrl(QStringLiteral("http://updates.example/a/b.txt"))));
    EXPECT_FALSE(policy.Allows(QUrl(QStringLiteral("http://127.0.0.1:8080/b.txt"))));
    EXPECT_FALSE(policy.Allows(QUrl(QStringLiteral("ftp://updates.example/b.txt"))));
    EXPECT_FALSE(policy.Allows(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(policy.Allows(QUrl()));
    policy.AllowLoopbackHttp = true;
    EXPECT_TRUE(policy.Allows(QUrl(QStringLiteral("http://127.0.0.1:8080/b.txt"))));
    EXPECT_FALSE(policy.Allows(QUrl(QStringLiteral("http://localhost.example/b.txt"))));
    EXPECT_FALSE(policy.Allows(QUrl(QStringLiteral("http://10.0.0.1/b.txt"))));

    EXPECT_TRUE(UpdateLinkPolicy::MaySendCredentials(QUrl(QStringLiteral("https://h/x"))));
    EXPECT_FALSE(UpdateLinkPolicy::MaySendCredentials(QUrl(QStringLiteral("http://h/x"))));
}

TEST(UpdateLinkPolicy, FileUrlKeepsOnlyTheFolderOfTheLink)
{
    const QString link = QStringLiteral("https://alice:secret@updates.example:8443/photo?channel=beta#top");
    const QUrl url = UpdateLinkPolicy::FileUrl(link, QStringLiteral("V.txt"));
    EXPECT_EQ(url.toString(), QStringLiteral("https://updates.example:8443/photo/V.txt"));
    EXPECT_EQ(UpdateLinkPolicy::UserOf(link), QStringLiteral("alice"));
    EXPECT_EQ(UpdateLinkPolicy::PasswordOf(link), QStringLiteral("secret"));
    EXPECT_EQ(UpdateLinkPolicy::FileUrl(QStringLiteral("https://u.example/f/"), QStringLiteral("V.txt")).toString(),
              QStringLiteral("https://u.example/f/V.txt"));
    EXPECT_FALSE(UpdateLinkPolicy::FileUrl(QString(), QStringLiteral("V.txt")).isValid());
    EXPECT_FALSE(UpdateLinkPolicy::FileUrl(QStringLiteral("updates/"), QStringLiteral("V.txt")).isValid());
}

} // namespace
