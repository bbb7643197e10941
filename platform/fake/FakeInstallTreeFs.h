#pragma once

#include "platform/InstallTreeFs.h"

#include <QList>
#include <QStringList>

// Does the renames on real files (tests give it folders of their own) with
// chosen failures, and records each call.
class FakeInstallTreeFs : public InstallTreeFs
{
public:
    bool CanReplace(const QString &tree) override;
    Result Exchange(const QString &first, const QString &second) override;
    Result Rename(const QString &from, const QString &to) override;

    bool Replaceable = true;
    // What Exchange answers; Ok swaps the two paths.
    Result ExchangeResult = Result::Ok;
    // The Renames that fail, by number from the start (0 the first).
    QList<int> FailingRenames;

    QStringList Calls;  // "exchange A B", "rename A B"

private:
    int m_renames = 0;
};
