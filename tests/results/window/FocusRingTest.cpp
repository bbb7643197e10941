// The keyboard's place shows in the results window: a ring around the blue
// Recover button while it has the focus (the file list asks for one too),
// and none around a widget that shows its focus itself.

#include "WindowTestSupport.h"

#include "results/window/ScanResults.h"
#include "results/window/GlobalApp.h"
#include "widgets/FocusRing.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace windowtest;

TEST(FocusRing, FollowsTheFocusOverTheBlueButtonAndTheFileList)
{
    ASSERT_TRUE(FreshRun());
    FocusRing::Install(*qApp);
    auto window = std::make_unique<ScanResults>();
    window->ResetScanView();
    window->resize(850, 600);
    window->show();
    // The results in their place, as a scan's end puts them: shown before,
    // the results frame would be a window of its own, and the one the
    // platform activates last would hold the keyboard.
    window->HideMacFileProgressWidget(QString());
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window.get(); }));
    ASSERT_FALSE(window->ResultsFrame->isWindow());

    EXPECT_TRUE(FocusRing::Wants(window->RecoverButton));
    EXPECT_TRUE(FocusRing::Wants(window->DetailsTree));
    window->RecoverButton->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    FocusRing *ring = FocusRing::Current();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->Target(), window->RecoverButton);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->geometry(), window->RecoverButton->geometry().adjusted(-FocusRing::Margin, -FocusRing::Margin,
                                                                            FocusRing::Margin, FocusRing::Margin));

    // The file list gets it too.
    window->DetailsTree->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ring = FocusRing::Current();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->Target(), window->DetailsTree);
    EXPECT_TRUE(ring->isVisible());

    // A line edit shows its own focus: no ring.
    auto *edit = new QLineEdit(window->RecoverButton->parentWidget());
    edit->show();
    EXPECT_FALSE(FocusRing::Wants(edit));
    edit->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(!FocusRing::Current() || !FocusRing::Current()->isVisible());
    window.reset();
    GlobalApp::Instance().ResetRunState();
}
