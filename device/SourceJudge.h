#pragma once

#include <QtGlobal>

struct SourceAccess;
class SourceWatch;

// The one judgement of whether a source still answers, made for a reader
// of it and shared by every reader of its watch.
//
// It is judged by reads past the cache (the probe) of places not known to
// have failed; no probe reads a place that failed. The places asked are
// first those where reads went well before (ProbeRound); where fewer than
// two of them lie inside the source now, also a spread of places past the
// last one that failed, and the start. So one bad sector, or a bad region
// however long, never passes for a lost source; a source that read well
// before and now fails them all, or one whose every read failed over a
// spread of the disk, is lost.
//
// Every failed read counts toward it, through the cache or past it: it is
// made after a read of which nothing came, after a run of unread megabytes
// or of reads that failed in part since the last judgement, and inside a
// split after a few units in a row that failed (a run that doubles, up to
// a few more, while the source keeps answering, and is cut back by a unit
// read well past the cache). A read through the cache that goes well proves
// nothing (cached pages answer for a medium that died), so it never
// cuts a run of failures short.
//
// Once judged lost, the source stays lost for every reader of its watch
// until the next piece of work begins (SourceWatch::BeginNewWork).
class SourceJudge
{
public:
    // Unread bytes, or reads that failed in part, since the last judgement
    // that make the next one due.
    static constexpr quint64 ProbeAfterUnreadBytes = quint64(8) << 20;
    static constexpr quint32 ProbeAfterFailedReads = 16;
    // Units in a row that failed in a split before a judgement is due there;
    // after one the source answered, twice as many, up to the most. Few: on
    // a card whose failed reads each wait seconds for the reader's time-out,
    // the request that met the death, these units and the probes of one
    // judgement are what it takes to say the source lost, for each reader
    // under way. Two: a lone bad sector brings no judgement.
    static constexpr quint32 ProbeAfterFailedUnits = 2;
    static constexpr quint32 MostFailedUnitsBetweenProbes = 16;

    explicit SourceJudge(const SourceAccess &access);

    // Whether a reader judged the source lost in the piece of work under way.
    bool Lost() const;
    // The same, once a judgement under way by another reader has ended.
    bool LostAfterJudgement() const;
    // Whether the source answers the probes of a judgement made after a
    // failed read at failedAt (NoOffset: not known). Where another reader
    // of the source judges it now, its word, once given.
    bool Judge(quint64 failedAt) const;

    // A read that failed in part began at offset.
    void NoteFailedRead(quint64 offset) const;
    // A read that failed in part, leaving unreadBytes as zeros: counted
    // toward the next judgement.
    void CountFailedRead(quint64 unreadBytes) const;
    // Whether a read that failed in part, of which fromSource bytes came,
    // brings a judgement now.
    bool Due(quint64 fromSource) const;
    // The unit at `at` failed in a split: true when a judgement is due and
    // the source no longer answers.
    bool LostAfterFailedUnit(quint64 at) const;
    // A unit at `at` read well; pastCache: asked past the cache (or where
    // there is none), which proves the source answers.
    void NoteGoodUnit(quint64 at, bool pastCache) const;

private:
    bool JudgeNow(quint64 failedAt) const;

    const SourceAccess &m_access;
    SourceWatch &m_watch;
};
