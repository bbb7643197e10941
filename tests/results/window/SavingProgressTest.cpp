#include "recover/SaveStatus.h"
#include "results/window/QSavingProgress.h"

#include "WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

// A save of many small files changes its status far faster than anyone can
// read: the dialog redraws at most once a refresh, and once the save is
// done it shows its exact last state.
TEST(SavingProgress, FollowsAFastSaveAtItsOwnPaceAndEndsExact)
{
    constexpr quint32 Files = 20000;
    QSavingProgress dialog;
    dialog.prgBarMain->setMaximum(int(Files));
    SaveStatus status;
    status.Start();
    dialog.Follow(&status);
    dialog.show();
    int redraws = 0;
    QObject::connect(dialog.prgMsg3, &QTextEdit::textChanged, [&redraws] { ++redraws; });

    std::atomic<bool> finished{false};
    QElapsedTimer clock;
    clock.start();
    QThread *saver = QThread::create([&] {
        for (quint32 i = 1; i <= Files; ++i) {
            status.FileNamed(QStringLiteral("IMG_%1.JPG").arg(i));
            status.FileStarted(QStringLiteral("/out/Root/JPEG"));
            status.Progress(2);
            status.FileFinished(i);
        }
        finished = true;
    });
    saver->start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return finished.load(); }, 60000));
    saver->wait();
    delete saver;
    const qint64 elapsed = clock.elapsed();
    dialog.Unfollow();

    EXPECT_EQ(dialog.prgBarMain->value(), int(Files));
    EXPECT_EQ(dialog.prgBarTemp->value(), 100);
    EXPECT_EQ(dialog.prgMsg3->toPlainText(), QStringLiteral("IMG_%1.JPG").arg(Files));
    EXPECT_EQ(dialog.prgMsg2->toPlainText(), QStringLiteral("Saving Files in /out/Root/JPEG"));
    // One redraw a refresh at most (and the last one), not one a file.
    EXPECT_LE(redraws, elapsed / QSavingProgress::RefreshMs + 2);
    EXPECT_LT(redraws, int(Files) / 10);

    // Nothing is shown once the dialog no longer follows the save.
    status.FileNamed(QStringLiteral("later.jpg"));
    QCoreApplication::processEvents();
    dialog.ShowStatus();
    EXPECT_EQ(dialog.prgMsg3->toPlainText(), QStringLiteral("IMG_%1.JPG").arg(Files));
}

// After the files, the save clears the check marks of its entries: the
// dialog says so and counts them, keeping the count of saved files.
TEST(SavingProgress, ShowsTheListUpdateAfterTheFiles)
{
    QSavingProgress dialog;
    dialog.prgBarMain->setMaximum(10);
    SaveStatus status;
    dialog.Follow(&status);
    status.Start();
    status.FileNamed(QStringLiteral("a.jpg"));
    status.FileStarted(QStringLiteral("/out/Root"));
    status.FileFinished(7);
    status.Updating(5000);
    status.Updated(2048);
    dialog.ShowStatus();
    EXPECT_EQ(dialog.prgMsg2->toPlainText(), QStringLiteral("Updating list..."));
    EXPECT_EQ(dialog.prgBarTemp->maximum(), 5000);
    EXPECT_EQ(dialog.prgBarTemp->value(), 2048);
    EXPECT_EQ(dialog.prgBarMain->value(), 7);
    status.Updated(5000);
    dialog.Unfollow();
    EXPECT_EQ(dialog.prgBarTemp->value(), 5000);

    // A new save starts from nothing: the last save's name is gone.
    status.Start();
    dialog.Follow(&status);
    dialog.ShowStatus();
    EXPECT_TRUE(dialog.prgMsg3->toPlainText().isEmpty());
    EXPECT_EQ(dialog.prgBarMain->value(), 0);
}

namespace {

// The first line of a text line's document, as it is laid out on screen.
QString FirstShownLine(QTextEdit *line)
{
    const QTextBlock block = line->document()->firstBlock();
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return QString();
    const QTextLine first = layout->lineAt(0);
    return block.text().mid(first.textStart(), first.textLength());
}

} // namespace

// The icon, the three lines, the two bars and Stop lie side by side or one
// under the other, never over one another, each inside the dialog, at the
// fonts the dialog is made with and at larger ones; each line shows its
// whole text on its one line, so that the end of a long folder (the folder
// of the file being saved) is seen.
TEST(SavingProgress, NothingOverlapsAndTheLinesShowTheirEnds)
{
    const QString folder = QStringLiteral("/media/backup/Recovered Photos/Root/DCIM/100DATED");
    for (const int points : {0, 16, 22}) {
        SCOPED_TRACE(points);
        QSavingProgress dialog;
        if (points) {
            const QList<QWidget *> parts = {dialog.prgMsg1, dialog.prgMsg2, dialog.prgMsg3, dialog.prgBarMain,
                                            dialog.prgBarTemp, dialog.stopBtn};
            for (QWidget *part : parts) {
                QFont font = part->font();
                font.setPointSize(points);
                part->setFont(font);
            }
        }
        dialog.prgBarMain->setMaximum(10);
        SaveStatus status;
        dialog.Follow(&status);
        dialog.show();
        QCoreApplication::processEvents();
        status.Start();
        status.FileNamed(QStringLiteral("ODD.PNG"));
        status.FileStarted(folder);
        status.Progress(40);
        dialog.Unfollow();
        QCoreApplication::processEvents();

        const struct {
            const char *name;
            QWidget *widget;
        } parts[] = {{"icon", dialog.PixmapLabel}, {"line 1", dialog.prgMsg1},  {"bar 1", dialog.prgBarMain},
                     {"Stop", dialog.stopBtn},     {"line 2", dialog.prgMsg2},  {"bar 2", dialog.prgBarTemp},
                     {"line 3", dialog.prgMsg3}};
        for (const auto &a : parts) {
            EXPECT_TRUE(dialog.rect().contains(a.widget->geometry())) << a.name;
            for (const auto &b : parts) {
                if (&a < &b) {
                    EXPECT_FALSE(a.widget->geometry().intersects(b.widget->geometry())) << a.name << " / " << b.name;
                }
            }
        }
        for (QTextEdit *line : {dialog.prgMsg1, dialog.prgMsg2, dialog.prgMsg3}) {
            const QString text = line->toPlainText();
            EXPECT_EQ(FirstShownLine(line).toStdString(), text.toStdString());
            const int lineHeight = QFontMetrics(line->font()).height();
            EXPECT_GE(line->viewport()->height(), lineHeight) << text.toStdString();
        }
        EXPECT_TRUE(dialog.prgMsg2->toPlainText().startsWith(QStringLiteral("Saving Files in ")));
        EXPECT_TRUE(dialog.prgMsg2->toPlainText().endsWith(QStringLiteral("/100DATED")))
            << dialog.prgMsg2->toPlainText().toStdString();
        EXPECT_EQ(dialog.prgMsg3->toPlainText(), QStringLiteral("ODD.PNG"));
    }
}
