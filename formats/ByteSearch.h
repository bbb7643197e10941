#pragma once

#include "formats/ParserState.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// Byte searches through the device for the recognisers (ParserContext::Find
// and FindLast call these): memmem and memrchr over the read-ahead's blocks,
// with the occurrences that straddle two blocks looked at apart. The
// remembering forms keep, per needle, where the last search of the scan left
// off, so hits that search the same stretch again do not read it again: the
// searches of a whole scan cost about one pass over the bytes they cover.
//
// Positions are device bytes; a search looks at the start positions in
// [from, to) and answers the first (Forward) or last (Backward) occurrence,
// or NotFound (also at the end of the device and on a stop request).
namespace ByteSearch {

constexpr quint64 NotFound = ~quint64(0);
using AbortFn = std::function<bool()>;

// The first `needleSize` bytes occurrence in data[0, size), or null.
const uchar *FindIn(const uchar *data, size_t size, const char *needle, size_t needleSize);
// The last occurrence in data[0, size), or null.
const uchar *FindLastIn(const uchar *data, size_t size, const char *needle, size_t needleSize);

quint64 Forward(ReadCache &cache, quint64 from, quint64 to, const QByteArray &needle, const AbortFn &aborted);
quint64 Backward(ReadCache &cache, quint64 from, quint64 to, const QByteArray &needle, const AbortFn &aborted);

// The same, remembered in the scan's state.
quint64 Find(ParserState &state, quint64 from, quint64 to, const QByteArray &needle, const AbortFn &aborted);
quint64 FindLast(ParserState &state, quint64 from, quint64 to, const QByteArray &needle, const AbortFn &aborted);

} // namespace ByteSearch
