#pragma once

#include <QString>
#include <QtGlobal>

// Size text of disks and volumes: sectorCount x bytesPerSector in " KB",
// " MB", " GB" or " TB" (2^10, 2^20, 2^30, 2^40), eight significant digits
// cut (not rounded) to two decimals: 500107862016 bytes -> "465.76 GB".
// At most VOLUMEINFO::SizeTextBytes - 1 characters of Latin-1.
QString FormatSizeText(quint64 sectorCount, quint32 bytesPerSector);

// The number part shared by the size texts: value formatted with the given
// significant digits ('g'), then cut after the second digit behind the point.
// Values that would need an exponent are written as plain decimals.
QString CutSizeNumber(double value, int significantDigits);
