#pragma once

#include <QString>
#include <QtGlobal>

// Byte counts as the results views write them: a number with the unit " GB"
// (2^30), " MB" (2^20) or " KB" (2^10, also for 0), cut (not rounded) to two
// decimals, and the "Total ..." line of the found totals.
namespace SizeTexts {

// Eight significant digits, cut after two decimals: 1,500,000,000 -> "1.39 GB",
// 1 -> "0.00 KB", 1,048,575 -> "1023.99 KB".
QString GetSizeText(qint64 bytes);
// The same text for the size of a volume.
QString GetVolumeSizeText(qint64 bytes);
// "Total 976.6 KB in 3 File(s) in 1 Folder(s)": four significant digits.
QString GetTotalFoundText(qint64 bytes, int files, int folders);

// value written with at most significantDigits digits and then cut after the
// second decimal; never in exponent form (a value that needs more digits is
// written out in full, rounded to the digits: 12345.6 at four digits is 12350).
QString CutNumber(double value, int significantDigits);

} // namespace SizeTexts
