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

TEST(QMessageDialog, EscapeLeavesItOpenAndOkEndsIt)
{
    std::atomic<bool> enabled{true};
    QMessageDialog notice(enabled);
    notice.setModal(true);
    bool stillOpenAfterEscape = false;
    QTimer::singleShot(50, &notice, [&] {
        for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&notice, &press);
        }
        stillOpenAfterEscape = notice.isVisible();
        notice.MessageCheck->click();
        notice.OKButton->click();
    });
    QTimer::singleShot(5000, &notice, [&] { notice.done(-1); }); // never reached when OK works
    const int result = notice.exec();
    EXPECT_TRUE(stillOpenAfterEscape);
    EXPECT_NE(result, -1);
    EXPECT_FALSE(notice.isVisible());
    EXPECT_FALSE(enabled);
}
