#include "../ModalWatcher.h"
#include "../ShellTestEnv.h"
#include "UpdateNetTestEnv.h"

#include "app/MainWindow.h"
#include "app/update/QCheckUpdate.h"
#include "app/update/UpdatePreference.h"
#include "app/update/UpdatePreferencesWindow.h"
#include "update/UpdateSettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace updatetest;

namespace {

QCheckBox *CheckBox(UpdatePreference &page)
{
    return page.findChild<QCheckBox *>(QStringLiteral("CheckForUpdateCheckBox"));
}

QComboBox *Interval(UpdatePreference &page)
{
    return page.findChild<QComboBox *>(QStringLiteral("comboBoxUpdates"));
}

int ScheduledChecks(UpdatePreference &page)
{
    int count = 0;
    for (QCheckUpdate *check : page.findChildren<QCheckUpdate *>())
        count += check->ManualUpdateCheck() ? 0 : 1;
    return count;
}

class UpdatePage : public ::testing::Test
{
protected:
    UpdatePage() { env.Context.UpdateLink.clear(); }  // checks end at once, offline

    void SetToday(const QDate &date)
    {
        m_today = date;
        env.Context.Today = [this] { return m_today; };
    }

    UpdateNetEnv env;
    QDate m_today;
};

TEST_F(UpdatePage, TheFirstStartWritesDefaultsAndIsACheckDay)
{
    SetToday(QDate(2026, 3, 4));  // a Wednesday
    UpdatePreference page(nullptr, env.Context);
    const UpdateSettingsStore::Options stored = UpdateSettingsStore::Read();
    EXPECT_TRUE(stored.CheckForUpdate);
    EXPECT_EQ(stored.Interval, QStringLiteral("Weekly"));
    EXPECT_EQ(stored.Anchor, QStringLiteral("3"));
    EXPECT_TRUE(CheckBox(page)->isChecked());
    EXPECT_TRUE(Interval(page)->isEnabled());
    EXPECT_EQ(Interval(page)->currentText(), QStringLiteral("Weekly"));
    EXPECT_EQ(Interval(page)->count(), 3);

    page.CheckUpdateAtStartup();
    page.CheckUpdateAtStartup();  // once per program start
    EXPECT_EQ(ScheduledChecks(page), 1);
}

TEST_F(UpdatePage, TheStartUpScheduleFollowsTheStoredAnchor)
{
    struct Case
    {
        bool checks;
        const char *interval;
        QDate savedOn;
        QDate startedOn;
        int expected;
    } cases[] = {
        {true, "Daily", QDate(2026, 3, 4), QDate(2026, 3, 9), 1},
        {true, "Weekly", QDate(2026, 3, 4), QDate(2026, 3, 11), 1},
        {true, "Weekly", QDate(2026, 3, 4), QDate(2026, 3, 12), 0},
        {true, "Monthly", QDate(2026, 1, 31), QDate(2026, 3, 31), 1},
        {true, "Monthly", QDate(2026, 1, 31), QDate(2026, 2, 28), 0},
        {false, "Daily", QDate(2026, 3, 4), QDate(2026, 3, 4), 0},
    };
    for (const Case &c : cases) {
        UpdateSettingsStore::Save(c.checks, QString::fromLatin1(c.interval), c.savedOn);
        SetToday(c.startedOn);
        UpdatePreference page(nullptr, env.Context);
        page.CheckUpdateAtStartup();
        EXPECT_EQ(ScheduledChecks(page), c.expected) << c.interval << " " << qPrintable(c.startedOn.toString());
    }
}

TEST_F(UpdatePage, SwitchingChecksOffAndOnAgain)
{
    SetToday(QDate(2026, 3, 4));
    {
        UpdatePreference page(nullptr, env.Context);
        CheckBox(page)->setChecked(false);
        EXPECT_FALSE(Interval(page)->isEnabled());
        page.SaveSettings();
    }
    UpdateSettingsStore::Options stored = UpdateSettingsStore::Read();
    EXPECT_FALSE(stored.CheckForUpdate);
    EXPECT_TRUE(stored.Interval.isEmpty());
    EXPECT_EQ(stored.Anchor, QStringLiteral("3"));

    SetToday(QDate(2026, 3, 6));
    UpdatePreference page(nullptr, env.Context);
    page.CheckUpdateAtStartup();
    EXPECT_EQ(ScheduledChecks(page), 0);
    EXPECT_FALSE(CheckBox(page)->isChecked());
    EXPECT_FALSE(Interval(page)->isEnabled());
    CheckBox(page)->setChecked(true);
    EXPECT_TRUE(Interval(page)->isEnabled());
    EXPECT_EQ(Interval(page)->currentText(), QStringLiteral("Daily"));
    page.SaveSettings();
    stored = UpdateSettingsStore::Read();
    EXPECT_EQ(stored.Interval, QStringLiteral("Daily"));
    EXPECT_EQ(stored.Anchor, QStringLiteral("Daily"));
}

TEST_F(UpdatePage, CheckNowRunsEvenWithChecksOffAndKeepsTheLastCheck)
{
    ModalWatcher boxes;
    UpdateSettingsStore::Save(false, QString(), QDate(2026, 3, 4));
    UpdatePreference page(nullptr, env.Context);
    page.findChild<QPushButton *>(QStringLiteral("CheckUpdateButton"))->click();
    QPointer<QCheckUpdate> first = page.LastCheckDialog;
    page.findChild<QPushButton *>(QStringLiteral("CheckUpdateButton"))->click();
    ASSERT_NE(page.LastCheckDialog, first);
    ASSERT_TRUE(WaitUntil([&] { return boxes.texts.size() == 2; }));
    EXPECT_EQ(boxes.texts, QStringList({UpdatePreference::CheckFailedText(), UpdatePreference::CheckFailedText()}));
    EXPECT_TRUE(UpdateSettingsStore::Read().Interval.isEmpty());  // nothing stored
}

TEST(UpdateWindow, TheStartWindowRunsTheScheduleAndItsPreferencesShowTheUpdatePage)
{
    shelltest::ShellTestEnv shell;
    ModalWatcher boxes;
    boxes.onDialog = [](QDialog *) {};
    MainWindow window;
    ASSERT_NE(window.UpdatePreferencesWin, nullptr);
    UpdatePreference &page = *window.UpdatePreferencesWin->UpdatePage;
    // A first start: due today; without an update link the check fails, silently.
    const QList<QCheckUpdate *> checks = page.findChildren<QCheckUpdate *>();
    ASSERT_EQ(checks.size(), 1);
    ASSERT_TRUE(WaitUntil([&] { return checks[0]->Ended(); }));
    EXPECT_EQ(checks[0]->Outcome().Kind, VersionCheck::Outcome::Failed);
    window.PreferencesAction->trigger();
    EXPECT_TRUE(window.UpdatePreferencesWin->isVisible());
    CheckBox(page)->setChecked(false);
    window.UpdatePreferencesWin->CloseButton->click();
    EXPECT_FALSE(window.UpdatePreferencesWin->isVisible());
    EXPECT_FALSE(UpdateSettingsStore::Read().CheckForUpdate);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts.isEmpty());
}

} // namespace
