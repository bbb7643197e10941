#pragma once

#include "formats/FileBytes.h"

#include <QtGlobal>

// One EBML element of a Matroska file: its id (with the length marker, as
// the format writes ids: 0x1A45DFA3), where it starts, where its data starts
// and how long the data is. An element whose size field has every value bit
// set has no known size.
struct EbmlElement
{
    quint32 id = 0;
    quint64 pos = 0;
    quint64 data = 0;
    quint64 size = 0;
    bool unknownSize = false;

    // The file position just past the element (its data's end).
    quint64 End() const { return data + size; }

    // Reads the element header at file position `pos`; false when it is not
    // all there or is no valid header (an id longer than 4 bytes, a size
    // field longer than 8) or the element would end past 64 bits.
    static bool Read(FileBytes &bytes, quint64 pos, EbmlElement &out);
};
