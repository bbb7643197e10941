#include "widgets/MessageBoxTitleFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

// A window manager titles a box with its title and the program's name; a
// box as narrow as a short question ("Save Scan Information?") cut that
// text. Every box is at least as wide as its title bar's text needs.
namespace {

const QString kProgram = QStringLiteral("Vantrel Pelorix Dirud Orezidev");

struct DisplayName
{
    DisplayName() { QGuiApplication::setApplicationDisplayName(kProgram); }
    ~DisplayName() { QGuiApplication::setApplicationDisplayName(QString()); }
};

} // namespace

TEST(MessageBoxTitleFit, TheTitleBarSaysTheTitleAndTheProgramsName)
{
    EXPECT_EQ(MessageBoxTitleFit::TitleBarText(QString(), kProgram), kProgram);
    EXPECT_EQ(MessageBoxTitleFit::TitleBarText(QStringLiteral("Help"), kProgram),
              QStringLiteral("Help \u2014 ") + kProgram);
    EXPECT_EQ(MessageBoxTitleFit::TitleBarText(kProgram, kProgram), kProgram);
    EXPECT_EQ(MessageBoxTitleFit::TitleBarText(QStringLiteral("Help"), QString()), QStringLiteral("Help"));
}

TEST(MessageBoxTitleFit, ASmallQuestionBoxIsWideEnoughForItsTitleBar)
{
    DisplayName name;
    MessageBoxTitleFit::Install(*qApp);
    struct Case
    {
        const char *what;
        QString title;
        QString text;
    };
    const Case cases[] = {
        {"a question without a title", QString(), QStringLiteral("Save Scan Information?")},
        {"a box titled with the program's name", kProgram, QStringLiteral("\nNo Data Found !")},
        {"a box with a title of its own", QStringLiteral("Size Missing"), QStringLiteral("OK?")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QMessageBox box(QMessageBox::Warning, c.title, c.text, QMessageBox::Yes | QMessageBox::No);
        box.show();
        const int needed = MessageBoxTitleFit::WidthFor(MessageBoxTitleFit::TitleBarText(c.title, kProgram));
        EXPECT_GE(box.width(), needed);
        // Laid out anew for a longer text, and shown again: still as wide,
        // and wider where the text is.
        box.hide();
        box.setInformativeText(QStringLiteral("The results of this scan are lost unless they are saved."));
        box.show();
        EXPECT_GE(box.width(), needed);
        box.hide();
    }
}
