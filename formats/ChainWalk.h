#pragma once

#include "formats/ParserContext.h"
#include "formats/WalkMemo.h"

#include <QtGlobal>

#include <array>

// A walk along a chain of linked records of a file (top-level atoms, RIFF
// chunks): each record says where the next one begins. The walk is decided by
// the bytes alone, so it keeps a WalkMemo: a walk that reaches a record an
// earlier walk of the scan passed takes that walk's end at once, and so the
// walks of all the hits of a scan cost about one pass over their chains.
//
// Besides its end, a walk remembers where it last passed a record of up to
// kChainKinds kinds of the caller's choosing ("a movie header", "media
// data"), so a walk that joins another learns which of them lie ahead.

constexpr int kChainKinds = 3;

// What the walk makes of the record at a position.
struct ChainStep
{
    enum What : quint8 {
        Pass,       // go on at `next`
        PassLast,   // the chain ends after this record, at `next`
        Stop,       // the chain ends in front of this record
        Abandon,    // the record says the file is none of the caller's
        Unreadable, // the record's bytes are not there (device or range end)
    };
    What what = Stop;
    quint64 next = 0; // file position of the next record (Pass, PassLast)
    int kind = -1;    // the kind the record is of (noted also when it ends the walk), -1 none
};

// How a walk ended, in device bytes, so that it means the same to every hit.
struct ChainEnd
{
    enum Reason : quint8 { Stopped, Last, Abandoned, Unreadable, Cap, Aborted };
    Reason reason = Stopped;
    quint64 end = 0;                        // where the walk stopped
    std::array<quint64, kChainKinds> last{}; // device byte + 1 of the last record of each kind; 0: none
};

using ChainMemo = WalkMemo<ChainEnd>;

// The outcome for the caller, in file positions.
struct ChainResult
{
    ChainEnd::Reason reason = ChainEnd::Stopped;
    quint64 end = 0;
    std::array<quint64, kChainKinds> last{}; // file position of the last record of each kind, or NotFound

    bool Saw(int kind) const { return last[size_t(kind)] != ParserContext::NotFound; }
};

namespace ChainWalkDetail {

// The marks of `known` that lie at or behind `from` (device bytes) join `own`:
// only those belong to the chain from there on.
inline void Join(ChainEnd &own, const ChainEnd &known, quint64 from)
{
    for (int k = 0; k < kChainKinds; ++k)
        if (known.last[size_t(k)] > from)
            own.last[size_t(k)] = known.last[size_t(k)];
    own.reason = known.reason;
    own.end = known.end;
}

ChainResult ToResult(const ParserContext &ctx, const ChainEnd &end, quint64 startDevice);

} // namespace ChainWalkDetail

// Walks the chain from file position `start`: `step(pos)` reads the record at
// `pos` and says what to do (a Pass whose next position does not lie behind
// the record stops the walk there). At most `maxRecords` records are read by
// this walk. An abort ends the walk where it is, without remembering it.
template <class StepFn>
ChainResult WalkChain(const ParserContext &ctx, ChainMemo &memo, quint64 start, quint32 maxRecords, StepFn &&step)
{
    using namespace ChainWalkDetail;
    WalkTrail<ChainEnd> trail(memo);
    ChainEnd own;
    const quint64 startDevice = ctx.DeviceByte(start);
    quint64 pos = start;
    quint32 records = 0;
    for (;;) {
        const quint64 device = ctx.DeviceByte(pos);
        own.end = device;
        if (ctx.Aborted()) {
            own.reason = ChainEnd::Aborted;
            return ToResult(ctx, own, startDevice);
        }
        if (records >= maxRecords) {
            own.reason = ChainEnd::Cap;
            break;
        }
        if (const ChainEnd *known = trail.Step(device)) {
            Join(own, *known, device);
            // A walk that gave up at its cap did not reach the end: go on
            // from there with what is left of this walk's own.
            if (known->reason == ChainEnd::Cap && known->end > device) {
                pos = start + (known->end - startDevice);
                continue;
            }
            break;
        }
        ++records;
        const ChainStep s = step(pos);
        if (s.kind >= 0 && s.kind < kChainKinds)
            own.last[size_t(s.kind)] = device + 1;
        if (s.what == ChainStep::Pass && s.next > pos) {
            pos = s.next;
            continue;
        }
        switch (s.what) {
        case ChainStep::Pass:
        case ChainStep::Stop: own.reason = ChainEnd::Stopped; break;
        case ChainStep::PassLast:
            own.reason = ChainEnd::Last;
            own.end = ctx.DeviceByte(qMax(s.next, pos));
            break;
        case ChainStep::Abandon: own.reason = ChainEnd::Abandoned; break;
        case ChainStep::Unreadable: own.reason = ChainEnd::Unreadable; break;
        }
        break;
    }
    trail.Finish(own);
    return ToResult(ctx, own, startDevice);
}
