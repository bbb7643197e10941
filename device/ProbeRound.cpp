#include "device/ProbeRound.h"

#include "device/SourceAccess.h"

#include <algorithm>

namespace {

// Where a source that read well at fewer than two places is asked past the
// place that failed: 64 KiB on, then four times as far each time.
constexpr quint64 FirstSpreadStep = quint64(64) << 10;

} // namespace

ProbeRound::ProbeRound(const SourceAccess &access) : m_access(access) {}

ProbeRound::Answer ProbeRound::Ask(quint64 offset, bool readWell)
{
    const quint64 at = offset / SourceAccess::ProbeBytes * SourceAccess::ProbeBytes;
    if (m_probes >= MostProbes || (!readWell && at >= m_access.end)
        || std::find(m_tried, m_tried + m_probes, at) != m_tried + m_probes)
        return Answer::NotAsked;
    if (m_access.watch->failures.Touches(at, at + SourceAccess::ProbeBytes))
        return Answer::NotAsked;
    m_tried[m_probes++] = at;
    const qint64 n = m_access.probe(at);
    if (n < 0) {
        m_anyFailed = true;
        m_access.NoteFailedPlace(at, at + SourceAccess::ProbeBytes);
        return Answer::Failed;
    }
    if (n == 0)
        return Answer::PastEnd;
    m_access.watch->good.NoteIfRegionHasNone(at); // a place to ask first next time
    return Answer::Bytes;
}

bool ProbeRound::AskGood(quint64 good)
{
    const Answer a = Ask(good, true);
    m_askedGood += a != Answer::NotAsked ? 1 : 0;
    m_knownGood += a == Answer::Bytes || a == Answer::Failed ? 1 : 0;
    return a == Answer::Bytes;
}

bool ProbeRound::AskWhereReadWell()
{
    const GoodPlaces &good = m_access.watch->good;
    bool answers = false;
    const quint64 last = good.Last();
    if (last != GoodPlaces::None) {
        m_regionTried[GoodPlaces::RegionOf(last)] = true;
        answers = AskGood(last);
    }
    for (int region = GoodPlaces::Regions - 1; region >= 0 && !answers && m_askedGood < MostKnownGood;
         --region) {
        const quint64 place = good.In(region);
        if (place == GoodPlaces::None || m_regionTried[region])
            continue;
        m_regionTried[region] = true;
        answers = AskGood(place);
    }
    return answers;
}

bool ProbeRound::AskSpread(quint64 failedAt)
{
    const quint64 end = m_access.end;
    const quint64 from = failedAt == SourceWatch::NoOffset ? 0 : failedAt;
    quint64 step = FirstSpreadStep;
    bool answers = false;
    for (int k = 0; !answers && m_probes < MostProbes; ++k) {
        if (k == 3) {
            answers = Ask(0, false) == Answer::Bytes; // the start, after the nearest places
            continue;
        }
        if (from >= end || step >= end - from)
            break; // past the end
        answers = Ask(from + step, false) == Answer::Bytes;
        if (step > (~quint64(0) >> 2))
            break; // farther than any source
        step *= 4;
    }
    if (!answers)
        answers = Ask(0, false) == Answer::Bytes;
    // Nothing there and nothing failed, where nothing had read well: a source
    // with no bytes still answers; one that read well before is lost.
    if (!answers && m_askedGood == 0 && !m_anyFailed)
        answers = true;
    return answers;
}
