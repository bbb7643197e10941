#pragma once

#include <QtGlobal>

// Calendar date and time filled by the date conversions; a field that cannot
// be determined is 0.
struct DATETIMEREC
{
    quint16 Year = 0;   // four digits
    quint16 Month = 0;  // 1 to 12
    quint16 Day = 0;    // 1 to 31
    quint16 Hour = 0;   // 0 to 23
    quint16 Minute = 0; // 0 to 59
    quint16 Second = 0; // 0 to 59

    bool operator==(const DATETIMEREC &o) const
    {
        return Year == o.Year && Month == o.Month && Day == o.Day && Hour == o.Hour
               && Minute == o.Minute && Second == o.Second;
    }
};
