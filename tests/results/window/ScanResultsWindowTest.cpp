#include "results/window/ScanResults.h"

#include "results/window/ViewClasses.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

TEST(ScanResultsWindow, FreshWindowHasItsWidgetsAndLockedToolbar)
{
    ScanResults window;
    ASSERT_NE(window.LeftTree, nullptr);
    ASSERT_NE(window.DetailsTree, nullptr);
    ASSERT_NE(window.ListView, nullptr);
    EXPECT_EQ(window.DetailsTree->columnCount(), 13);
    EXPECT_EQ(window.LeftTree->columnCount(), 9);
    EXPECT_TRUE(window.DetailsTree->isColumnHidden(2));
    EXPECT_FALSE(window.DetailsTree->isColumnHidden(4));
    EXPECT_FALSE(window.RecoverButton->isEnabled());
    EXPECT_FALSE(window.RecoverToolButton->isEnabled());
    EXPECT_FALSE(window.BackButton->isEnabled());
    EXPECT_FALSE(window.PreferencesButton->isEnabled());
    EXPECT_TRUE(window.HelpButton->isEnabled());
    for (QPushButton *b : {window.ThumbViewButton, window.ColumnViewButton, window.DetailsViewButton,
                           window.CoverFlowViewButton}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(b->isChecked());
    }
    EXPECT_EQ(window.CancelScanButton->text(), QStringLiteral("Cancel Scan"));
    EXPECT_EQ(window.minimumSize(), QSize(850, 600));
}

TEST(ScanResultsWindow, EscapeIsIgnored)
{
    ScanResults window;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
    EXPECT_FALSE(escape.isAccepted());
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &other);
    EXPECT_TRUE(other.isAccepted());
}

TEST(ScanResultsWindow, ViewButtonsFitInsideTheirToolbarGroup)
{
    ScanResults window;
    window.show();
    QCoreApplication::processEvents();
    for (QPushButton *b : {window.ThumbViewButton, window.DetailsViewButton, window.ColumnViewButton,
                           window.CoverFlowViewButton}) {
        ASSERT_NE(b->parentWidget(), nullptr);
        EXPECT_TRUE(b->parentWidget()->rect().contains(b->geometry())) << b->toolTip().toStdString();
    }
}
