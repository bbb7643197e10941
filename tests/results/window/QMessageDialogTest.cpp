#include "results/window/QMessageDialog.h"

#include "results/window/GlobalApp.h"
#include "results/window/ScanResults.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The user's choice on the notice, cleared before and after a test (the
// settings of a test program are its own, but its tests share them).
struct NoticeSettingCleared
{
    NoticeSettingCleared() { Clear(); }
    ~NoticeSettingCleared() { Clear(); }
    static QSettings Store()
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                         QStringLiteral("VantrelPelorixPhotoRecoveryInfo"));
    }
    static void Clear() { Store().remove(QStringLiteral("ShowPartialPreviewNotice")); }
};

} // namespace

TEST(QMessageDialog, FormTextsAndFixedSize)
{
    std::atomic<bool> enabled{true};
    QMessageDialog notice(enabled);
    EXPECT_EQ(notice.size(), QSize(450, 144));
    EXPECT_EQ(notice.minimumSize(), notice.maximumSize());
    EXPECT_TRUE(notice.windowTitle().isEmpty());
    EXPECT_TRUE(notice.label->text().contains("Partial preview of Audio and Video Files is available."));
    EXPECT_EQ(notice.MessageCheck->text(), "Don't show this message again");
    EXPECT_FALSE(notice.MessageCheck->isChecked());
    EXPECT_EQ(notice.MessageCheck->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(notice.OKButton->text(), "OK");
    EXPECT_FALSE(notice.label_2->pixmap().isNull());
}

// "Don't show this message again" holds beyond the scan: the choice is
// kept in the settings, which the next scan and the next run of the
// program read.
TEST(QMessageDialog, TheCheckBoxTurnsTheNoticeOffAndOnAgain)
{
    NoticeSettingCleared cleared;
    EXPECT_TRUE(QMessageDialog::NoticeWanted()) << "wanted until the user says otherwise";
    std::atomic<bool> enabled{true};
    {
        QMessageDialog notice(enabled);
        notice.MessageCheck->setChecked(true);
        EXPECT_FALSE(enabled);
        EXPECT_FALSE(QMessageDialog::NoticeWanted());
        notice.MessageCheck->setChecked(false);
        EXPECT_TRUE(enabled);
        EXPECT_TRUE(QMessageDialog::NoticeWanted());
        notice.MessageCheck->setCheckState(Qt::PartiallyChecked);
        EXPECT_FALSE(enabled);
        notice.MessageCheck->setChecked(true);
    }
    // What a new scan starts with.
    GlobalApp &app = GlobalApp::Instance();
    app.ShowPreviewNotice = true;
    {
        ScanResults window;
        window.ResetScanView();
        EXPECT_FALSE(app.ShowPreviewNotice);
    }
    // What the next run of the program reads.
    EXPECT_EQ(cleared.Store().value(QStringLiteral("ShowPartialPreviewNotice")), QVariant(false));
    app.ResetRunState();
}

// Escape closes the notice as it closes every other dialog, and as OK does;
// the box keeps what was ticked before.
TEST(QMessageDialog, EscapeAndOkBothEndIt)
{
    NoticeSettingCleared cleared;
    std::atomic<bool> enabled{true};
    for (const bool escape : {true, false}) {
        QMessageDialog notice(enabled);
        notice.setModal(true);
        QTimer::singleShot(0, &notice, [&] {
            if (!escape) {
                notice.MessageCheck->click();
                notice.OKButton->click();
                return;
            }
            // Typed while the OK button has the focus: it goes on to the dialog.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(notice.OKButton, &press);
        });
        QTimer::singleShot(20000, &notice, [&] { notice.done(-1); }); // only when the key did nothing
        const int result = notice.exec();
        EXPECT_NE(result, -1) << (escape ? "Escape" : "OK");
        EXPECT_FALSE(notice.isVisible());
    }
    EXPECT_FALSE(enabled);
}
