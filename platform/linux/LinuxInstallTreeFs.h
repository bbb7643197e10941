#pragma once

#include "platform/InstallTreeFs.h"

// renameat2 with RENAME_EXCHANGE and RENAME_NOREPLACE; access(2) for the
// write check (which also fails on a read-only mount).
class LinuxInstallTreeFs : public InstallTreeFs
{
public:
    bool CanReplace(const QString &tree) override;
    Result Exchange(const QString &first, const QString &second) override;
    Result Rename(const QString &from, const QString &to) override;
};
