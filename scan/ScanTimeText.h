#pragma once

#include <QString>
#include <QtGlobal>

// The time texts of a scan's progress: "1 hours 2 minutes 5 seconds elapsed".
// Units that are 0 are left out, no singular forms are used, and 0 seconds
// give the empty text.
class ScanTimeText
{
public:
    // seconds followed by word (the translated "elapsed" or "left").
    static QString Format(quint64 seconds, const QString &word);
};
