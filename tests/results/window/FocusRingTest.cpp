// The keyboard's place shows in the results window: a ring around the blue
// Recover button while it has the focus (the file list asks for one too),
// and none around a widget that shows its focus itself.

#include "WindowTestSupport.h"

#include "results/window/ScanResults.h"
#include "scan/GlobalApp.h"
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
    window->ResultsFrame->show();
    QApplication::setActiveWindow(window.get());
    window->RecoverButton->setEnabled(true);
    window->RecoverButton->show();
    QCoreApplication::processEvents();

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
