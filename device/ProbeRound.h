#pragma once

#include "device/GoodPlaces.h"

#include <QtGlobal>

struct SourceAccess;

// The probes of one judgement of a source (SourceJudge): places asked past
// the cache, each once, none that is known to have failed, at most
// MostProbes in all.
class ProbeRound
{
public:
    // Reads one judgement makes at most: places known to have read well (at
    // most MostKnownGood of them), then the spread. Three places that read
    // well and fail now say a medium died; a bad area of a sound one never
    // holds three such places (they read well, and the farther ones lie in
    // regions spread over the source), and the first that answers ends the
    // round.
    static constexpr quint32 MostKnownGood = 3;
    static constexpr quint32 MostProbes = 10;

    explicit ProbeRound(const SourceAccess &access);

    // Asks where reads went well before: the last place, then others from
    // the far end of the source down, each region once. True when one of
    // them gave bytes. A place past the source's end now was read from a
    // larger medium: it does not count.
    bool AskWhereReadWell();
    // Places that read well asked that lie inside the source now.
    quint32 KnownGoodAsked() const { return m_knownGood; }
    // Asks past failedAt (NoOffset: the start), ever farther, and the start.
    // True when one of them gave bytes, or when nothing there failed and no
    // place that read well was asked (a source with no bytes at all, a
    // device gone to nothing, still answers: its readers find it ended).
    bool AskSpread(quint64 failedAt);

private:
    // What one place told: not asked (asked before in this round, out of
    // bounds, or a place that failed), no bytes there, failed, bytes.
    enum class Answer { NotAsked, PastEnd, Failed, Bytes };
    // readWell: a place that read well, which lies inside the source even
    // past the reader's end bound; the spread stays inside it.
    Answer Ask(quint64 offset, bool readWell);
    bool AskGood(quint64 good);

    const SourceAccess &m_access;
    quint64 m_tried[MostProbes] = {};
    quint32 m_probes = 0;
    bool m_anyFailed = false;
    bool m_regionTried[GoodPlaces::Regions] = {};
    quint32 m_askedGood = 0; // places that read well asked
    quint32 m_knownGood = 0; // of them, those inside the source now
};
