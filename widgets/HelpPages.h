#pragma once

#include <QString>

class QWidget;

// The help pages the program ships (share/<application>/help/). Every help
// button and menu entry opens its page here: in the desktop's viewer, and
// when none can be started, a message over the window says so and names the
// page's file, so the user can open it by hand.
class HelpPages
{
public:
    // page: the file name under help/ ("Create_Image.htm"). True when the
    // desktop took the page.
    static bool Open(const QString &page, QWidget *parent);
    // The page's full path in the shipped files.
    static QString PathOf(const QString &page);
};
