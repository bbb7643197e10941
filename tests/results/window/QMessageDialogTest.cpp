#include "results/window/QMessageDialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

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

TEST(QMessageDialog, TheCheckBoxTurnsTheNoticeOffAndOnAgain)
{
    std::atomic<bool> enabled{true};
    QMessageDialog notice(enabled);
    notice.MessageCheck->setChecked(true);
    EXPECT_FALSE(enabled);
    notice.MessageCheck->setChecked(false);
    EXPECT_TRUE(enabled);
    notice.MessageCheck->setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(enabled);
}

// Escape closes the notice as it closes every other dialog, and as OK does;
// the box keeps what was ticked before.
TEST(QMessageDialog, EscapeAndOkBothEndIt)
{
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
