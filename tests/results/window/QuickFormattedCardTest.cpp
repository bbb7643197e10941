// A quick-formatted card: a FAT volume made again over one that held photos.
// The walk finds no entry and the sweeps find the photos, so the list modes
// by type and by filter are not offered: their buttons are shown disabled,
// and look it, never usable buttons that do nothing.

#include "WindowTestSupport.h"

#include "results/window/GlobalApp.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "tests/support/Fixtures.h"

#include <QFileInfo>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace windowtest;

namespace {

class QuickFormattedCard : public ::testing::Test
{
protected:
    std::unique_ptr<ScanResults> window;

    void SetUp() override { ASSERT_TRUE(FreshRun()); }
    void TearDown() override
    {
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }

    void Scan(const char *fixture)
    {
        const QString path = fixturePath(QString::fromLatin1(fixture));
        VolumeRef volume = ImageVolume(path, QFileInfo(path).size(), MediaKindCode::ImageRemovableDisk);
        volume->FsClass = FsClassCode::Fat;
        window = StartWholeScan(volume);
        window->resize(1100, 720);
        ASSERT_TRUE(WaitFor([&] { return window->ResultsFrame->isVisible() && !GlobalApp::Instance().WorkerBusy; }));
        QApplication::processEvents();
    }

    // How a button looks now, and how it would look in the other state.
    static std::pair<QImage, QImage> LookAndOther(QPushButton *button)
    {
        const QImage now = button->grab().toImage();
        button->setEnabled(!button->isEnabled());
        const QImage other = button->grab().toImage();
        button->setEnabled(!button->isEnabled());
        return {now, other};
    }
};

} // namespace

TEST_F(QuickFormattedCard, ListModesNotOfferedAreShownDisabledAndLookIt)
{
    ModalResponder responder;
    Scan("fat16_reformatted.img");
    // The sweeps found the photos; the walk gave no entry.
    EXPECT_GE(GlobalApp::Instance().FoundFileCount.load(), 4u);
    EXPECT_FALSE(GlobalApp::Instance().FileSystemEntriesFirst.load());
    for (QPushButton *b : {window->NormalListButton, window->FileListButton, window->FilteredListButton}) {
        SCOPED_TRACE(b == window->NormalListButton ? "Folders" : b == window->FileListButton ? "File Types" : "Filtered");
        EXPECT_TRUE(b->isVisible());
        EXPECT_FALSE(b->isEnabled());
        const auto [look, enabledLook] = LookAndOther(b);
        EXPECT_NE(look, enabledLook) << "a disabled button that looks usable";
    }
    EXPECT_TRUE(window->NormalListButton->isChecked()) << "the folder tree is the mode shown";
    // A click does nothing: the folder tree stays.
    window->FileListButton->click();
    EXPECT_EQ(window->ViewState().LeftTreeMode, 1);
}

// A card whose walk gives its folders offers the list modes, enabled.
TEST_F(QuickFormattedCard, ACardWalkedWholeOffersTheListModes)
{
    ModalResponder responder;
    Scan("fat16.img");
    EXPECT_TRUE(GlobalApp::Instance().FileSystemEntriesFirst.load());
    for (QPushButton *b : {window->NormalListButton, window->FileListButton, window->FilteredListButton}) {
        EXPECT_TRUE(b->isVisible());
        EXPECT_TRUE(b->isEnabled());
    }
    window->FileListButton->click();
    EXPECT_EQ(window->ViewState().LeftTreeMode, 2);
}
