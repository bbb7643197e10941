#pragma once

#include "formats/FileBytes.h"
#include "formats/ParserContext.h"

#include <QtGlobal>

// The walk of an MPEG program stream with MPEG-1 system packs, from the
// file's first byte along its start codes (packs, system headers, packets,
// program ends) until the structure breaks. The stream counts as found once
// a packet follows a system header, or at a program end that no further pack
// follows; the walked length is then its size. A packet whose length leads
// into bytes that start nothing is resynchronised on the next video or audio
// packet inside it.
//
// Walks are remembered for the scan by position and system-header state, so
// a hit whose walk meets an earlier one takes its end.
class MpegProgramWalk
{
public:
    explicit MpegProgramWalk(const ParserContext &ctx) : m_ctx(ctx), m_bytes(ctx) {}

    // True when the stream counts as found; `size` then holds its length.
    // `complete` is true when the walk ended on the structure (not on a stop
    // request).
    bool Run(quint64 &size, bool &complete);

private:
    bool Step();
    bool Packet(quint32 length);
    void Resynchronise(quint32 length);
    void Succeed();
    quint64 Key() const;

    const ParserContext &m_ctx;
    FileBytes m_bytes;
    quint64 m_pos = 0;
    bool m_system = false;  // a system header was passed
    bool m_success = false; // the stream counts as found
    bool m_event = false;   // this step made it count
};
