#pragma once

#include <QtGlobal>

// State a recogniser keeps from one hit to the next within one scan (the
// last MPEG header word, the EPS flag, ...). The scan that dispatches owns
// one and hands it to every recogniser through ParserContext::scanState; it
// starts empty with every scan. A recogniser that keeps such state adds its
// member here; none lives in a global.
struct RecogniserScanState
{
    quint32 MpegHeaderWord = 0;
    bool EpsParserState = false; // also: EpsFlag
};
