/*
 * Drives the license dialog and the start-up helpers of ProgramStart. The agreement tests arm
 * WhenShown first and then call AgreementAccepted, which returns once the dialog has been
 * answered; they check both the returned answer and what it leaves in the settings. The remaining
 * tests compare preference store names, derived paths and translation lists with fixed
 * expectations.
 */
#include "ShellTestEnv.h"
#include "widgets/ShippedFiles.h"

#include "app/ProgramStart.h"
#include "app/QLicenseAgreement.h"

#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

using namespace shelltest;

namespace {

// Acts on the agreement dialog once it is showing.
void WhenShown(const std::function<void(QLicenseAgreement &)> &act)
{
    // The caller is held inside AgreementAccepted while the dialog is open, so the answer has to
    // come from the event loop. The timer looks for the dialog every 10 ms and must be started
    // before that call.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *dialog = FindTopLevel<QLicenseAgreement>()) {
            // Stopped before act runs, so that a further tick cannot act on the dialog twice. The
            // timer is still emitting its signal here, hence deleteLater instead of a direct
            // delete.
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

} // namespace

TEST(Agreement, DisagreeDeclinesAndWritesNothing)
{
    ShellTestEnv env;
    QSettings prefs(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vantrel"),
                    QStringLiteral("KWUZPreferences"));
    WhenShown([](QLicenseAgreement &d) { d.DisagreeButton->click(); });
    EXPECT_FALSE(ProgramStart::AgreementAccepted(prefs));
    // Pending changes are flushed first; otherwise a missing file could merely mean that a value
    // had not been written yet.
    prefs.sync();
    EXPECT_FALSE(QFile::exists(prefs.fileName()));
    EXPECT_TRUE(prefs.allKeys().isEmpty());
}

TEST(Agreement, EscapeDeclines)
{
    ShellTestEnv env;
    QSettings prefs(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vantrel"),
                    QStringLiteral("KWUZPreferences"));
    WhenShown([](QLicenseAgreement &d) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent straight to the dialog and handled before sendEvent returns, so the result does not
        // depend on which widget has the focus.
        QApplication::sendEvent(&d, &escape);
    });
    EXPECT_FALSE(ProgramStart::AgreementAccepted(prefs));
    EXPECT_FALSE(prefs.contains(QStringLiteral("LicenseAgreement")));
}

TEST(Agreement, AgreeIsRememberedAndNotAskedAgain)
{
    ShellTestEnv env;
    {
        // The scope ends this settings object before the next one opens: the answer has to outlive
        // the object it was given through.
        QSettings prefs(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vantrel"),
                        QStringLiteral("KWUZPreferences"));
        WhenShown([](QLicenseAgreement &d) { d.AgreeButton->click(); });
        EXPECT_TRUE(ProgramStart::AgreementAccepted(prefs));
    }
    QSettings again(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vantrel"),
                    QStringLiteral("KWUZPreferences"));
    EXPECT_EQ(again.value(QStringLiteral("LicenseAgreement")).toString(), QStringLiteral("Agree"));
    // A second start shows no dialog: nothing would answer it.
    EXPECT_TRUE(ProgramStart::AgreementAccepted(again));
}

TEST(Agreement, DialogShowsTheShippedTextReadOnly)
{
    ShellTestEnv env;
    QLicenseAgreement dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("License Agreement"));
    EXPECT_EQ(dialog.AgreeButton->text(), QStringLiteral("I Agree"));
    EXPECT_EQ(dialog.DisagreeButton->text(), QStringLiteral("Disagree"));
    EXPECT_TRUE(dialog.AgreementTextEdit->toPlainText().startsWith(QStringLiteral("END-USER LICENSE AGREEMENT")));
    // The text spells the word as its window's title does.
    EXPECT_FALSE(dialog.AgreementTextEdit->toPlainText().contains(QStringLiteral("licence"), Qt::CaseInsensitive));
    EXPECT_TRUE(dialog.AgreementTextEdit->isReadOnly());
    EXPECT_EQ(dialog.AgreementTextEdit->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(dialog.AgreementTextEdit->lineWrapMode(), QTextEdit::WidgetWidth);
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(dialog.minimumSize(), QSize(627, 421));
    EXPECT_EQ(dialog.maximumSize(), QSize(627, 421));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);

    // With the resources path moved to the settings directory the agreement text is not found; the
    // dialog must still be built, with an empty text.
    ShippedFiles::SetOuterResourcesPath(env.SettingsDir.path());
    QLicenseAgreement empty(nullptr);
    EXPECT_TRUE(empty.AgreementTextEdit->toPlainText().isEmpty());
}

TEST(ProgramStart, PreferenceStoreByProductType)
{
    struct Case { int type; const char *store; };
    // The types do not split at one threshold: 180 lies between 140 and 200, yet it gets the
    // default store, as 0 and the negative type do.
    const Case cases[] = {{0, "KWUZPreferences"},     {20, "KWUZLauncherPref"},  {120, "KWUZLauncherPref"},
                          {140, "KWUZTLauncherPref"}, {200, "KWUZTLauncherPref"}, {180, "KWUZPreferences"},
                          {-1, "KWUZPreferences"}};
    for (const Case &c : cases)
        EXPECT_EQ(ProgramStart::PreferenceStoreName(c.type), QString::fromLatin1(c.store)) << c.type;
}

TEST(ProgramStart, PathsOfTheBuildAndInstallTrees)
{
    // The resources lie one step up from the program's directory and then under share: /usr/bin
    // leads to /usr and on to /usr/share.
    const ProgramStart::Paths installed = ProgramStart::DerivePaths(QStringLiteral("/usr/bin"));
    EXPECT_EQ(installed.OuterResources, QStringLiteral("/usr/share/DravineQuindlemarchPhotoforMac"));
    EXPECT_EQ(installed.ProductPlist,
              QStringLiteral("/usr/share/DravineQuindlemarchPhotoforMac/DravineQuindlemarchPhotoforMac.plist"));
    EXPECT_EQ(installed.HeaderFile, QStringLiteral("/usr/share/DravineQuindlemarchPhotoforMac/HeaderFile.cfg"));
    EXPECT_EQ(installed.Translation, QStringLiteral("/usr/share/DravineQuindlemarchPhotoforMac/Translation"));
    // At the root a step up stays where it is.
    EXPECT_EQ(ProgramStart::DerivePaths(QStringLiteral("/")).OuterResources,
              QStringLiteral("/share/DravineQuindlemarchPhotoforMac"));
    // The build tree: the product list exists where the program looks.
    const QString buildBin = QStringLiteral(PHOTO_BUILD_SHARE_DIR) + QStringLiteral("/../../bin");
    EXPECT_TRUE(QFile::exists(ProgramStart::DerivePaths(buildBin).ProductPlist));
}

TEST(ProgramStart, TranslationFilesByLanguageFlag)
{
    bool none[5] = {false, false, false, false, false};
    EXPECT_EQ(ProgramStart::TranslationFiles(none), QStringList({QStringLiteral("Vantrel_English")}));
    // Flags 1 and 3 are both raised, yet only the French pair is expected: the list serves a
    // single language. Qt's own texts come before the program's.
    bool french[5] = {false, true, false, true, false};
    EXPECT_EQ(ProgramStart::TranslationFiles(french), QStringList({QStringLiteral("qt_fr"), QStringLiteral("Vantrel_fr")}));
    bool chinese[5] = {false, false, false, false, true};
    EXPECT_EQ(ProgramStart::TranslationFiles(chinese),
              QStringList({QStringLiteral("qt_zh_CN"), QStringLiteral("Vantrel_Chinese")}));
    // Missing files are no failure.
    EXPECT_EQ(ProgramStart::InstallTranslators(QStringLiteral("/nonexistent"), none).size(), 1u);
}
