// The quick-preview player of found sounds and movies. Arguments: an empty
// string, the path of the copy to play, the name shown as the window title,
// and where the window goes (QuickPlayerPlacement's arguments; optional).
// The program that starts it stops it with SIGTERM; it also ends when that
// program ends.

#include "PlayerWindow.h"

#include "preview/QuickPlayerPlacement.h"

#include <QApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

int main(int argc, char **argv)
{
    // Never outlive the results window that started us.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || !QFileInfo(args.at(2)).isFile()) {
        std::fprintf(stderr, "usage: FileUtil \"\" FILE [TITLE]\n");
        return 2;
    }
    const QString file = args.at(2);
    const QString title = args.size() > 3 && !args.at(3).isEmpty() ? args.at(3) : QFileInfo(file).fileName();
    PlayerWindow window(file, title);
    if (const auto place = QuickPlayerPlacement::FromArguments(args.mid(4)))
        window.SetPlacement(*place);
    window.Play(); // the window shows itself once the file is loaded
    return app.exec();
}
