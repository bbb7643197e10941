/*
 * Finds byte strings on the device block by block, in either direction, and remembers how far
 * earlier searches got. Forward and Backward do the reading: they search inside a cached block and
 * separately join a few bytes across its end for a match that straddles two blocks. Find and
 * FindLast sit in front of them, answer from the needle's mark where they can, and pass on the
 * stretch still to be read. The marks live in ParserState, and a stopped search records nothing
 * for the stretch it was reading.
 */
#include "formats/ByteSearch.h"

#include <cstring>
#include <vector>

namespace ByteSearch {

namespace {

// a + b, at most the largest position.
quint64 Plus(quint64 a, quint64 b)
{
    return a > ~quint64(0) - b ? ~quint64(0) : a + b;
}

bool Stopped(const AbortFn &aborted)
{
    return aborted && aborted();
}

// The bytes [at, at + count) of the device, as far as they are there.
std::vector<uchar> Around(ReadCache &cache, quint64 at, quint32 count)
{
    std::vector<uchar> bytes(count, 0);
    const int n = cache.Read(at, bytes.data(), count);
    // Cut to what arrived, so a needle containing zero bytes cannot match the zero fill.
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
}

} // namespace

const uchar *FindIn(const uchar *data, size_t size, const char *needle, size_t needleSize)
{
    if (!data || needleSize == 0 || size < needleSize)
        return nullptr;
    return static_cast<const uchar *>(memmem(data, size, needle, needleSize));
}

const uchar *FindLastIn(const uchar *data, size_t size, const char *needle, size_t needleSize)
{
    if (!data || needleSize == 0 || size < needleSize)
        return nullptr;
    size_t end = size - needleSize + 1; // start positions [0, end)
    const int first = uchar(needle[0]);
    while (end > 0) {
        // Jumps back to the last place the needle's first byte occurs; a mismatch there lowers
        // `end` to exclude it. For "ab" in "abcab", end starts at 4, the 'a' at 3 is found first
        // and matches.
        const void *p = memrchr(data, first, end);
        if (!p)
            return nullptr;
        const uchar *at = static_cast<const uchar *>(p);
        if (std::memcmp(at, needle, needleSize) == 0)
            return at;
        end = size_t(at - data);
    }
    return nullptr;
}

quint64 Forward(ReadCache &cache, quint64 from, quint64 to, const QByteArray &needle, const AbortFn &aborted)
{
    const size_t n = size_t(needle.size());
    to = qMin(to, cache.End());
    if (n == 0)
        return NotFound;
    for (quint64 pos = from; pos < to;) {
        if (Stopped(aborted))
            return NotFound;
        const ReadCache::BlockPtr block = cache.BlockAt(pos);
        if (!block)
            return NotFound;
        const quint64 blockEnd = block->Start + block->Valid;
        // Occurrences wholly inside the block.
        const quint64 last = qMin(blockEnd, Plus(to, n - 1));
        const uchar *base = block->Bytes.data() + (pos - block->Start);
        if (const uchar *hit = FindIn(base, size_t(last - pos), needle.constData(), n))
            return pos + quint64(hit - base);
        // Either all starts below `to` have now been tried, or the needle is one byte and cannot
        // straddle.
        if (blockEnd >= Plus(to, n - 1) || n == 1) {
            pos = blockEnd;
            continue;
        }
        // Occurrences that begin in the block's last n - 1 bytes.
        const quint64 tail = qMax(pos, blockEnd > n - 1 ? blockEnd - (n - 1) : 0);
        // With n = 4 and a block ending at 4096, this reads the six bytes 4093 to 4098, just
        // enough for the starts 4093, 4094 and 4095.
        const std::vector<uchar> joint = Around(cache, tail, quint32(2 * (n - 1)));
        if (const uchar *hit = FindIn(joint.data(), joint.size(), needle.constData(), n)) {
            const quint64 at = tail + quint64(hit - joint.data());
            // The joined bytes are not cut at `to`, so a match that starts there or later is
            // dropped.
            if (at < to)
                return at;
        }
        pos = blockEnd;
    }
    return NotFound;
}

quint64 Backward(ReadCache &cache, quint64 from, quint64 to, const QByteArray &needle, const AbortFn &aborted)
{
    const size_t n = size_t(needle.size());
    to = qMin(to, cache.End());
    if (n == 0 || to <= from)
        return NotFound;
    // Start positions [from, top) are left to look at.
    for (quint64 top = to; top > from;) {
        if (Stopped(aborted))
            return NotFound;
        const ReadCache::BlockPtr block = cache.BlockAt(top - 1);
        if (!block) {
            // Past the end of the device: nothing can start there.
            const quint64 end = cache.End();
            // `to` was capped at End() on entry, so going on makes sense only if End() now answers
            // less. Requiring it to be below `top` makes the range shrink each time, so the loop
            // ends.
            if (end >= top || end <= from)
                return NotFound;
            top = end;
            continue;
        }
        const quint64 low = qMax(from, block->Start);
        const quint64 blockEnd = block->Start + block->Valid;
        // Starts whose bytes run into the next block come first.
        if (n > 1 && Plus(top, n - 1) > blockEnd) {
            const quint64 tail = qMax(low, blockEnd > n - 1 ? blockEnd - (n - 1) : 0);
            if (tail < top) {
                // Sized so that the highest possible start is top - 1: with n = 4 and both top and
                // the block end at 4096, tail is 4093 and six bytes are read.
                const std::vector<uchar> joint = Around(cache, tail, quint32((top - tail) + n - 1));
                if (const uchar *hit = FindLastIn(joint.data(), joint.size(), needle.constData(), n))
                    return tail + quint64(hit - joint.data());
                top = tail;
            }
        }
        if (top > low) {
            const uchar *base = block->Bytes.data() + (low - block->Start);
            // Limits the span so that the last start is top - 1; higher starts were ruled out
            // already.
            const size_t span = size_t(qMin(blockEnd, Plus(top, n - 1)) - low);
            if (const uchar *hit = FindLastIn(base, span, needle.constData(), n))
                return low + quint64(hit - base);
        }
        top = low;
    }
    return NotFound;
}

quint64 Find(ParserState &state, quint64 from, quint64 to, const QByteArray &needle, const AbortFn &aborted)
{
    if (from >= to)
        return NotFound;
    ParserState::SearchMark &mark = state.Mark(needle, false);
    quint64 start = from;
    quint64 markFrom = from;
    if (from < mark.From && to >= mark.From && mark.Reached > mark.From) {
        // A search from before the remembered stretch: only the bytes up to
        // it are new, and the stretch joins the answer.
        const quint64 before = Forward(state.Cache(), from, mark.From, needle, aborted);
        if (Stopped(aborted))
            return NotFound;
        ParserState::SearchMark &again = state.Mark(needle, false);
        if (before != NotFound) {
            again.From = from;
            again.Reached = again.Found = before;
            return before < to ? before : NotFound;
        }
        again.From = from;
    }
    // The mark says no match starts in [From, Reached), and Found, when set, equals Reached. With
    // From 100 and Found 500, a search from 200 to 1000 answers 500 without reading, and one from
    // 200 to 400 answers NotFound.
    if (from >= mark.From && from <= mark.Reached) {
        if (mark.Found != NotFound && mark.Found >= from)
            return mark.Found < to ? mark.Found : NotFound;
        if (mark.Found == NotFound) {
            if (to <= mark.Reached)
                return NotFound;
            // Resumes where the empty stretch ends and keeps its old beginning: after 100 to 500
            // gave nothing, a search of 200 to 900 reads starts from 500 on, and the mark then
            // covers 100 to 900 if that finds nothing either.
            start = mark.Reached;
            markFrom = mark.From;
        }
    }
    const quint64 found = Forward(state.Cache(), start, to, needle, aborted);
    // A stopped search also returns NotFound; recording that would mark unread bytes as searched.
    if (Stopped(aborted))
        return NotFound;
    ParserState::SearchMark &again = state.Mark(needle, false);
    again.From = markFrom;
    again.Reached = found != NotFound ? found : to;
    again.Found = found;
    return found;
}

quint64 FindLast(ParserState &state, quint64 from, quint64 to, const QByteArray &needle, const AbortFn &aborted)
{
    if (from >= to)
        return NotFound;
    ParserState::SearchMark &mark = state.Mark(needle, true);
    quint64 top = to;
    // Backward marks run downwards: From is the upper limit and Reached the lowest start covered.
    // They apply only to the same `to`, since another limit could admit a later match. If 600 to
    // 1000 gave nothing, a search from 200 to 1000 looks only at starts 200 to 599.
    if (mark.From == to && mark.Reached < mark.From) {
        if (mark.Found != NotFound)
            return mark.Found >= from ? mark.Found : NotFound;
        if (from >= mark.Reached)
            return NotFound;
        top = mark.Reached;
    }
    const quint64 found = Backward(state.Cache(), from, top, needle, aborted);
    if (Stopped(aborted))
        return NotFound;
    ParserState::SearchMark &again = state.Mark(needle, true);
    // The full upper limit is stored, not `top`, because the starts from `top` up to it were
    // already known to be empty.
    again.From = to;
    again.Reached = found != NotFound ? found : from;
    again.Found = found;
    return found;
}

} // namespace ByteSearch
