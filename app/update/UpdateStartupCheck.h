#pragma once

#include "update/UpdateContext.h"

class QCheckUpdate;
class QWidget;

// The scheduled update check of a program start. The start window runs it
// once, after its set-up; it writes the update defaults when the store has
// none (so a first start is a check day) and starts a silent check when the
// stored interval says that today is due.
class UpdateStartupCheck
{
public:
    // The program's start: an installed update closes startWindow, which
    // ends the program as its Quit does; then the check of this start, with
    // the program's context. Returns the check, or null when none is due.
    static QCheckUpdate *Run(QWidget *startWindow);
    // The schedule over a given context; the hidden check is a child of
    // parent.
    static QCheckUpdate *RunScheduled(QWidget *parent, const UpdateContext &context);
};
