#include "device/SourceWatch.h"

#include "device/SourceJudge.h"

#include <QHash>
#include <QMutexLocker>

namespace {

// The piece of work under way (SourceWatch::BeginNewWork).
std::atomic<quint64> g_sourceWork{1};

// What is known of each source, by path.
QMutex g_watchesMutex;
QHash<QString, std::shared_ptr<SourceWatch>> g_watches;

} // namespace

SourceWatch::SourceWatch() : unitProbeGap(SourceJudge::ProbeAfterFailedUnits) {}

std::shared_ptr<SourceWatch> SourceWatch::Of(const QString &path)
{
    if (path.isEmpty())
        return std::make_shared<SourceWatch>();
    QMutexLocker lock(&g_watchesMutex);
    std::shared_ptr<SourceWatch> &known = g_watches[path];
    if (!known)
        known = std::make_shared<SourceWatch>();
    return known;
}

std::shared_ptr<SourceWatch> SourceWatch::Known(const QString &path)
{
    QMutexLocker lock(&g_watchesMutex);
    const auto known = g_watches.constFind(path);
    return path.isEmpty() || known == g_watches.constEnd() ? nullptr : *known;
}

void SourceWatch::ForgetAll()
{
    QMutexLocker lock(&g_watchesMutex);
    g_watches.clear();
}

quint64 SourceWatch::CurrentWork()
{
    return g_sourceWork.load(std::memory_order_relaxed);
}

void SourceWatch::BeginNewWork()
{
    g_sourceWork.fetch_add(1, std::memory_order_relaxed);
}

void SourceWatch::EnterWork(SectorSource *gate, const QString &path)
{
    if (!failures.EnterWork(CurrentWork(), lostInWork.load(std::memory_order_relaxed)))
        return;
    // Another medium at the path has failures of its own. Looked at before
    // this piece of work notes a failure, even where none is known yet: a
    // failure noted before the medium was ever looked at could not be told
    // from a medium put in later at the same path.
    CheckMediumOnce(gate, path);
}

void SourceWatch::CheckMediumOnce(SectorSource *gate, const QString &path)
{
    if (!gate)
        return;
    const quint64 work = CurrentWork();
    quint64 checked = m_mediumCheckedInWork.load(std::memory_order_relaxed);
    if (checked != work && m_mediumCheckedInWork.compare_exchange_strong(checked, work))
        CheckMedium(gate, path);
}

void SourceWatch::CheckMedium(SectorSource *gate, const QString &path)
{
    if (!gate)
        return;
    SourceMedium now;
    // A medium gone (or gone to nothing) leaves the places: a source that
    // read well and has nothing now is lost. The next one to come is told
    // from the one they were learnt from.
    if (!gate->IdentifyMedium(path, &now) || !now.Present || now.Bytes == 0)
        return;
    QMutexLocker lock(&m_mediumMutex);
    if (m_mediumKnown && m_medium == now)
        return;
    if (m_mediumKnown) {
        good.Forget();
        // Nor did the places that failed fail on this one, nor were the
        // bytes read ahead read from it.
        failures.Clear();
        m_mediumGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    m_medium = now;
    m_mediumKnown = true;
}
