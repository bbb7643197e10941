/*
 * Carries out tree swaps and renames on disk, recording each call before deciding whether it
 * fails.
 */
#include "platform/fake/FakeInstallTreeFs.h"

#include <QDir>
#include <QFileInfo>

bool FakeInstallTreeFs::CanReplace(const QString &)
{
    return Replaceable;
}

InstallTreeFs::Result FakeInstallTreeFs::Exchange(const QString &first, const QString &second)
{
    Calls << QStringLiteral("exchange %1 %2").arg(first, second);
    if (ExchangeResult != Result::Ok)
        return ExchangeResult;
    // Swaps in three renames through a spare name, since QDir::rename does not replace an existing
    // target.
    const QString aside = first + QStringLiteral(".exchange");
    QDir dir;
    if (!dir.rename(first, aside))
        return Result::Failed;
    if (!dir.rename(second, first) || !dir.rename(aside, second))
        return Result::Failed;
    return Result::Ok;
}

InstallTreeFs::Result FakeInstallTreeFs::Rename(const QString &from, const QString &to)
{
    Calls << QStringLiteral("rename %1 %2").arg(from, to);
    // Counts failed calls too: with FailingRenames {1} the second call fails. Exchange does not
    // advance the number.
    if (FailingRenames.contains(m_renames++))
        return Result::Failed;
    if (QFileInfo::exists(to))
        return Result::Failed;
    return QDir().rename(from, to) ? Result::Ok : Result::Failed;
}
