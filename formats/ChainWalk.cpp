#include "formats/ChainWalk.h"

namespace ChainWalkDetail {

ChainResult ToResult(const ParserContext &ctx, const ChainEnd &end, quint64 startDevice)
{
    const quint64 origin = ctx.DeviceByte(0);
    ChainResult r;
    r.reason = end.reason;
    r.end = end.end >= origin ? end.end - origin : 0;
    for (int k = 0; k < kChainKinds; ++k) {
        const quint64 mark = end.last[size_t(k)];
        // A mark in front of the walk's start belongs to another chain.
        r.last[size_t(k)] = mark > startDevice ? mark - 1 - origin : ParserContext::NotFound;
    }
    return r;
}

} // namespace ChainWalkDetail
