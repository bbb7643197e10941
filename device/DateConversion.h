#pragma once

#include "device/DATETIMEREC.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// FAT directory-entry time and date words to a date. Day as stored (0 stays
// 0); a month outside 1 to 12 becomes 12; year 1980 + the year field; an
// hour above 23, a minute above 59 or a second above 59 becomes 0.
void DosDateTimeToDate(DATETIMEREC *record, quint32 dosTime, quint32 dosDate);

// An exFAT timestamp (the 32-bit value the reader keeps in the date word:
// the DOS date in its high half, the DOS time in its low half) to a date, by
// the rules of DosDateTimeToDate.
void ExFatTimestampToDate(DATETIMEREC *record, quint32 timestamp);

// Upper half of a Windows file time (100 ns units since 1601) to the day it
// falls in; hour, minute and second are 0. The second argument is not used.
void FileTimeToDate(DATETIMEREC *record, quint32 ignored, quint32 highWord);

// A capture-date text to a local date and time: "yyyyMMddHHmm.ss",
// "yyyyMMddHHmm", "yyMMddHHmm.ss" or "yyMMddHHmm"; "-now" in any case gives
// the current time; anything else gives no date.
std::optional<QDateTime> DateStringToCFDate(const char *text);
std::optional<QDateTime> DateStringToCFDate(const QByteArray &text);

// "yyyyMMddHHmmss" split by position; a missing or non-numeric part gives 0.
void DateStringToDate(DATETIMEREC *record, const QString &text);
