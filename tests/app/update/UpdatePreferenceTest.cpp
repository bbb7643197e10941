/*
 * Tests the Update page, the settings it stores and the start-up schedule that reads them. The
 * fixture clears the update link, so checks fail without a network, and replaces the date, so a
 * test can save on one day and start on another. Start-up checks are counted as children of the
 * widget passed to RunScheduled, while the stored options are read back through
 * UpdateSettingsStore. The last test runs the real main window in the shell environment instead.
 */
#include "../ModalWatcher.h"
#include "../ShellTestEnv.h"
#include "UpdateNetTestEnv.h"

#include "app/MainWindow.h"
#include "app/update/QCheckUpdate.h"
#include "app/update/UpdateHookup.h"
#include "app/update/UpdatePreference.h"
#include "app/update/UpdateStartupCheck.h"
#include "update/UpdateSettingsStore.h"
#include "widgets/WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace updatetest;

namespace {

// Looks the control up by its object name, so renaming it in the page makes this return null.
QCheckBox *CheckBox(UpdatePreference &page)
{
    return page.findChild<QCheckBox *>(QStringLiteral("CheckForUpdateCheckBox"));
}

QComboBox *Interval(UpdatePreference &page)
{
    return page.findChild<QComboBox *>(QStringLiteral("comboBoxUpdates"));
}

// Counts the checks below holder that were not started by hand. The search covers nested children,
// so give each start a holder of its own.
int ScheduledChecks(QWidget &holder)
{
    int count = 0;
    for (QCheckUpdate *check : holder.findChildren<QCheckUpdate *>())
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
        // The lambda reads m_today when it is called, so a later SetToday also moves the date for
        // a page that already exists.
        env.Context.Today = [this] { return m_today; };
    }

    UpdateNetEnv env;
    QDate m_today;
};

TEST_F(UpdatePage, TheFirstStartWritesDefaultsAndIsACheckDay)
{
    SetToday(QDate(2026, 3, 4));  // a Wednesday
    QWidget start;
    EXPECT_NE(UpdateStartupCheck::RunScheduled(&start, env.Context), nullptr);
    EXPECT_EQ(ScheduledChecks(start), 1);
    // Built after the start-up run, so its controls show the defaults that are in the store by
    // then.
    UpdatePreference page(nullptr, env.Context);
    const UpdateSettingsStore::Options stored = UpdateSettingsStore::Read();
    EXPECT_TRUE(stored.CheckForUpdate);
    EXPECT_EQ(stored.Interval, QStringLiteral("Weekly"));
    // The weekly anchor is the weekday as a number with Monday as 1, so a Wednesday gives 3.
    EXPECT_EQ(stored.Anchor, QStringLiteral("3"));
    EXPECT_TRUE(CheckBox(page)->isChecked());
    EXPECT_TRUE(Interval(page)->isEnabled());
    EXPECT_EQ(Interval(page)->currentText(), QStringLiteral("Weekly"));
    EXPECT_EQ(Interval(page)->count(), 3);
}

TEST_F(UpdatePage, TheStartUpScheduleFollowsTheStoredAnchor)
{
    // Saved on Wednesday 4 March, a weekly check is due on Wednesday the 11th but not on Thursday
    // the 12th. Saved on 31 January, a monthly one is due on 31 March, while 28 February does not
    // stand in for the missing 31st.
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
        // A new holder for each case, so that checks of earlier cases are not counted again.
        QWidget start;
        UpdateStartupCheck::RunScheduled(&start, env.Context);
        EXPECT_EQ(ScheduledChecks(start), c.expected) << c.interval << " " << qPrintable(c.startedOn.toString());
    }
}

TEST_F(UpdatePage, SwitchingChecksOffAndOnAgain)
{
    SetToday(QDate(2026, 3, 4));
    {
        // The block ends this page's life before the stored values are read and a second page is
        // made from them.
        UpdatePreference page(nullptr, env.Context);
        CheckBox(page)->setChecked(false);
        EXPECT_FALSE(Interval(page)->isEnabled());
        page.SaveSettings();
    }
    UpdateSettingsStore::Options stored = UpdateSettingsStore::Read();
    EXPECT_FALSE(stored.CheckForUpdate);
    // Switching off empties the interval but leaves the anchor of the weekly default, 3 for
    // Wednesday.
    EXPECT_TRUE(stored.Interval.isEmpty());
    EXPECT_EQ(stored.Anchor, QStringLiteral("3"));

    SetToday(QDate(2026, 3, 6));
    UpdatePreference page(nullptr, env.Context);
    // Null means that no check was made, here because checks are switched off.
    EXPECT_EQ(UpdateStartupCheck::RunScheduled(&page, env.Context), nullptr);
    EXPECT_FALSE(CheckBox(page)->isChecked());
    EXPECT_FALSE(Interval(page)->isEnabled());
    CheckBox(page)->setChecked(true);
    EXPECT_TRUE(Interval(page)->isEnabled());
    // With no interval in the store the page falls back to Daily, not to the Weekly of a first
    // start.
    EXPECT_EQ(Interval(page)->currentText(), QStringLiteral("Daily"));
    page.SaveSettings();
    stored = UpdateSettingsStore::Read();
    EXPECT_EQ(stored.Interval, QStringLiteral("Daily"));
    // A daily check needs no date, so its anchor is the word itself.
    EXPECT_EQ(stored.Anchor, QStringLiteral("Daily"));
}

TEST_F(UpdatePage, CheckNowRunsEvenWithChecksOffAndKeepsTheLastCheck)
{
    ModalWatcher boxes;
    UpdateSettingsStore::Save(false, QString(), QDate(2026, 3, 4));
    UpdatePreference page(nullptr, env.Context);
    page.findChild<QPushButton *>(QStringLiteral("CheckUpdateButton"))->click();
    // A QPointer turns null if the check is deleted, so the comparison after the second click
    // never uses a dangling pointer.
    QPointer<QCheckUpdate> first = page.LastCheckDialog;
    page.findChild<QPushButton *>(QStringLiteral("CheckUpdateButton"))->click();
    ASSERT_NE(page.LastCheckDialog, first);
    // Both checks report their failure, so the second click does not silence the first.
    ASSERT_TRUE(WaitUntil([&] { return boxes.texts.size() == 2; }));
    EXPECT_EQ(boxes.texts, QStringList({UpdatePreference::CheckFailedText(), UpdatePreference::CheckFailedText()}));
    EXPECT_TRUE(UpdateSettingsStore::Read().Interval.isEmpty());  // nothing stored
}

TEST_F(UpdatePage, TheRegisteredPageStoresItselfWhenItsWindowIsHidden)
{
    // The registry's Create takes no context, so the page gets it from this program-wide setting.
    UpdateHookup::SetProgramContext(&env.Context);
    QWidget window;  // stands for the Preferences window
    QWidget *made = WindowRegistry::Create(WindowSlot::UpdatePreferences, &window);
    auto *page = qobject_cast<UpdatePreference *>(made);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), &window);
    window.show();
    CheckBox(*page)->setChecked(false);
    // The window is still visible, so hiding the page alone must not store the unticked box.
    page->hide();  // another page on view: nothing stored yet
    EXPECT_TRUE(UpdateSettingsStore::Read().CheckForUpdate);
    page->show();
    // Closing hides the window and the page with it, and this is what triggers the save.
    window.close();
    EXPECT_FALSE(UpdateSettingsStore::Read().CheckForUpdate);
    EXPECT_TRUE(UpdateSettingsStore::Read().Interval.isEmpty());
    // The setting points at this test's environment, so it is cleared before that is destroyed.
    UpdateHookup::SetProgramContext(nullptr);
}

TEST(UpdateWindow, TheStartWindowRunsTheScheduleAndAnInstalledUpdateClosesIt)
{
    shelltest::ShellTestEnv shell;
    ModalWatcher boxes;
    boxes.onDialog = [](QDialog *) {};
    // The constructor already starts the scheduled check; the window has not been shown yet.
    MainWindow window;
    // A first start: due today; without an update link the check fails, silently.
    const QList<QCheckUpdate *> checks = window.findChildren<QCheckUpdate *>();
    ASSERT_EQ(checks.size(), 1);
    ASSERT_TRUE(WaitUntil([&] { return checks[0]->Ended(); }));
    EXPECT_EQ(checks[0]->Outcome().Kind, VersionCheck::Outcome::Failed);
    // Gives a queued message box the chance to open before the list is found empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts.isEmpty());

    window.show();
    int cleanUps = 0;
    GlobalApp::Instance().AddQuitHook([&] { ++cleanUps; });
    // Calls the program's own quit function, the one the download dialog's OK uses, and expects
    // the quit hooks to run once and the window to close.
    UpdateHookup::ProgramContext().QuitProgram();
    EXPECT_EQ(cleanUps, 1);  // the orderly end, as Quit
    EXPECT_FALSE(window.isVisible());
}

} // namespace
