#pragma once

#include "platform/SectorSource.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <atomic>

// In-memory devices for tests: each path serves a byte array; chosen byte
// ranges can be made unreadable (a read that touches one fails with -1) and
// a path can be made unopenable.
class FakeSectorSource : public SectorSource
{
public:
    void SetImage(const QString &path, const QByteArray &bytes);
    // A read that overlaps [offset, offset + length) of path fails.
    void AddUnreadable(const QString &path, quint64 offset, quint64 length);
    void RemoveImage(const QString &path);
    // Reads of path past the cache fail: it answers from memory only (a
    // device that stopped responding while its pages stay cached).
    void SetCachedOnly(const QString &path, bool cachedOnly);
    // What answers after a medium's death: the pages reads before it
    // brought in (a device read through the page cache), or nothing (every
    // read reaches the medium, as read past the cache or through a reader
    // that keeps none).
    enum class AfterDeath { CachedPagesAnswer, NothingAnswers };
    // The medium of path dies after `reads` more reads of at least one byte
    // (ReadAt; 0: at the next one): from then on every read past the cache
    // fails, and ReadAt answers only what lies wholly in pages that reads
    // before the death brought in (4 KiB pages, as the page cache would
    // still hold them), or nothing at all (AfterDeath::NothingAnswers); a
    // read of no bytes still opens it. Negative: it lives again, as a card
    // put back in. Counting::EveryRead counts the reads past the cache too
    // (ReadUncached of at least one byte), as the medium sees them.
    enum class Counting { ReadsThroughCache, EveryRead };
    void DieAfterReads(const QString &path, int reads, AfterDeath after = AfterDeath::CachedPagesAnswer,
                       Counting counting = Counting::ReadsThroughCache);
    static constexpr quint64 CachePageBytes = 4096;
    // Reads of path through ReadAt go through a page cache, as a device's
    // do: one that touches a page (CachePageBytes) holding an unreadable
    // byte fails, as the kernel fails the whole page; ReadUncached fails
    // only where it touches one itself.
    void SetPageCache(const QString &path, bool on);
    // Of a path given a page cache: CachedBytes tells which pages it holds,
    // as the kernel tells of a regular file's (of a device's, it tells
    // nothing). Off unless set.
    void SetTellsCachedPages(const QString &path, bool on);
    // Reads of path past the cache ask the medium whole blocks of this many
    // bytes (a disk of 4096-byte sectors): one that touches a block holding
    // an unreadable byte fails. 512 unless set.
    void SetUncachedUnit(const QString &path, quint32 bytes);
    // Every read of path goes straight to the medium, as a disk read past
    // the page cache: ReadAt fails as ReadUncached does (whole blocks of the
    // uncached unit), without telling where, and a dead medium answers
    // nothing (ReadsStraightFromMedium).
    void SetStraightFromMedium(const QString &path, bool on);
    quint32 UncachedUnit(const QString &path) override;
    // Whether the medium of path has died.
    bool Died(const QString &path) const;
    // Reads of path (ReadAt of at least one byte, ReadUncached) asked for
    // since it died, answered from the cache or not.
    int ReadsSinceDeath(const QString &path) const;
    // Of them, those that failed: what a medium that waits seconds for each
    // failed read costs after its death.
    int FailedReadsSinceDeath(const QString &path) const;

    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override;
    // As ReadAt; a read that fails tells the bytes before the first page
    // (through the page cache) or byte that failed, as the kernel gives them.
    qint64 ReadUpToFailure(const QString &path, quint64 offset, void *buffer, size_t count,
                           quint64 *readWell) override;
    qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count) override;
    // Only for the paths given a page cache.
    bool ReadsThroughCache(const QString &path) override;
    // Of a path given a page cache that tells its pages: count where every page of the range was
    // brought into the cache by reads through it (ReadAt) since its image
    // was set, else 0.
    quint64 CachedBytes(const QString &path, quint64 offset, size_t count) override;
    bool ReadsStraightFromMedium(const QString &path) override;
    // Present while an image is set; each SetImage puts in a new medium, told
    // from those of every other fake too.
    bool IdentifyMedium(const QString &path, SourceMedium *medium) override;

    // Reads of at least one byte made so far.
    int ReadCount() const { return m_reads.load(); }
    // Reads past the cache made so far.
    int UncachedReadCount() const { return m_uncachedReads.load(); }
    // Reads of at least one byte that failed so far: through the cache
    // (ReadAt, ReadUpToFailure) and past it (ReadUncached), a dead medium's
    // included. What a medium that waits seconds for each failed read costs.
    int FailedReadCount() const { return m_failedReads.load() + m_failedUncachedReads.load(); }
    int FailedUncachedReadCount() const { return m_failedUncachedReads.load(); }

private:
    struct Range
    {
        quint64 offset;
        quint64 length;
    };
    // A medium set to die (DieAfterReads).
    struct Dying
    {
        int readsLeft = 0;
        bool dead = false;
        bool countsUncached = false; // reads past the cache bring the death nearer too
        bool cacheAnswers = true;
        int readsSinceDeath = 0;
        int failedSinceDeath = 0;
        QSet<quint64> cachedPages; // pages read before the death
    };
    // *readWell: where the read fails, the bytes before the failure.
    qint64 ReadImage(const QString &path, quint64 offset, void *buffer, size_t count, bool throughCache,
                     quint64 *readWell);
    // The dying medium's part of a read of count bytes (count > 0); true when
    // the read fails for it (*readWell: the bytes of cached pages before the
    // first that is not). Called with m_mutex held.
    // straight: a read of a path read straight from its medium (counted
    // toward the death, and nothing cached answers it).
    bool FailsForDeath(const QString &path, quint64 offset, size_t count, bool uncached, quint64 *readWell,
                       bool straight = false);
    // A read of path failed: counted (and, after its medium's death, as one
    // since then).
    void NoteFailed(const QString &path, bool uncached);

    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_images;
    QHash<QString, QList<Range>> m_unreadable;
    QSet<QString> m_cachedOnly;
    QSet<QString> m_pageCache;
    QSet<QString> m_tellsCached;
    QHash<QString, QSet<quint64>> m_heldPages; // pages reads through a path's page cache brought in
    QSet<QString> m_straight;
    QHash<QString, quint32> m_uncachedUnits;
    QHash<QString, quint64> m_media; // the medium set last at each path
    QHash<QString, Dying> m_dying;
    std::atomic<int> m_reads{0};
    std::atomic<int> m_uncachedReads{0};
    std::atomic<int> m_failedReads{0};
    std::atomic<int> m_failedUncachedReads{0};
};
