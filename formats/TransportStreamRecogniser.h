#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Camcorder transport streams of 192-byte packets (a 4-byte arrival time in
// front of each 188-byte transport packet): TOD files (built-in type ids 92
// and 93) and AVCHD MTS/M2TS files (type id 68). Told apart by the marks in
// their first packets, sized by walking the packets: a TOD run ends at the
// first packet without its sync byte, an MTS run there or where the arrival
// times start again from a smaller value (two clips stored back to back).
// The size is the end of the run's last packet (no arrival-time bytes of the
// packet that broke it), cut where the device ends; the skip flag is set. No
// name text.
class TransportStreamRecogniser
{
public:
    static bool GetTodFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
    static bool GetMtsFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
