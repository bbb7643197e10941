#pragma once

#include <QString>
#include <QtGlobal>

// The one rule of every size text of the program. A byte count is written in
// " KB", " MB", " GB" (and for disks " TB"): 2^10, 2^20, 2^30, 2^40 bytes, KB
// also below one KB. The number has at most the given significant digits
// and is cut, never rounded, after two decimals; it is never written with
// an exponent (a number with more whole digits than significant digits is
// written whole, its decimals cut to two).

// The number part: value with the rule's digits and cut.
QString CutSizeNumber(double value, int significantDigits);

// A byte count up to GB with the given significant digits: eight for the
// size of a find or a volume (1,500,000,000 -> "1.39 GB", 1 -> "0.00 KB"),
// four for totals (1536 -> "1.5 KB").
QString SizeText(quint64 bytes, int significantDigits);

// The found totals of a scan: "Total 976.6 KB in 3 File(s) in 1 Folder(s)",
// the size with four significant digits.
QString TotalFoundText(quint64 bytes, quint64 files, quint64 folders);

// Size text of disks and volumes: sectorCount x bytesPerSector up to TB with
// eight significant digits: 500107862016 bytes -> "465.76 GB". At most
// VOLUMEINFO::SizeTextBytes - 1 characters of Latin-1.
QString FormatSizeText(quint64 sectorCount, quint32 bytesPerSector);
