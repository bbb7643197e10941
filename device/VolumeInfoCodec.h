#pragma once

#include "device/VOLUMEINFO.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The one codec of the 2678-byte stored form of VOLUMEINFO (kept whole in
// scan-information files). Numbers little-endian, texts UTF-16LE or 8-bit,
// zero-padded; reserved bytes written as zero and ignored on reading; the
// 4-byte link word at 2674 written as zero and ignored.
class VolumeInfoCodec
{
public:
    static constexpr int RecordSize = 2678;

    // Always RecordSize bytes.
    static QByteArray Encode(const VOLUMEINFO &record);

    // Reads the first RecordSize bytes of data. False, with a reason in
    // *error, when data is shorter or a length field does not fit its text.
    static bool Decode(QByteArrayView data, VOLUMEINFO &out, QString *error = nullptr);
};
