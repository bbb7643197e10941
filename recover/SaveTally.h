#pragma once

#include <QString>
#include <QtGlobal>

// What one save came to, for the word at its end: how many of the checked
// files it came to were written, and what it could not write whole.
struct SaveTally
{
    QString Destination;
    quint32 Checked = 0;        // checked files the save came to (not those it leaves alone on purpose)
    quint32 Saved = 0;          // of them written whole and counted
    quint32 MostlyUnread = 0;   // removed again as mostly unreadable: still checked
    quint32 NotWhole = 0;       // saved and counted, but not whole
    quint32 Guessed = 0;        // saved and counted, read from clusters the reader guessed, nothing else amiss
    quint32 ListingsUnread = 0; // folders it made whose listing could not be read whole
};
