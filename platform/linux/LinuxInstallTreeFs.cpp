/*
 * Swaps and moves folder trees with renameat2, whose flags make the kernel do the exchange, or the
 * check for an existing target, in one step with the rename.
 */
#include "platform/linux/LinuxInstallTreeFs.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool Writable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool UnsupportedErrno(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

} // namespace

std::shared_ptr<InstallTreeFs> MakeSystemInstallTreeFs()
{
    return std::make_shared<LinuxInstallTreeFs>();
}

bool LinuxInstallTreeFs::CanReplace(const QString &tree)
{
    const QFileInfo info(tree);
    // Renaming a tree changes the entries of its parent folder, so that must be writable too.
    return info.isDir() && !info.isSymLink() && Writable(tree) && Writable(info.absolutePath());
}

InstallTreeFs::Result LinuxInstallTreeFs::Exchange(const QString &first, const QString &second)
{
    const QByteArray a = QFile::encodeName(first);
    const QByteArray b = QFile::encodeName(second);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
        return Result::Ok;
    // There is no fallback here: the caller learns that the swap is unsupported.
    return UnsupportedErrno(errno) ? Result::Unsupported : Result::Failed;
}

InstallTreeFs::Result LinuxInstallTreeFs::Rename(const QString &from, const QString &to)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return Result::Ok;
    // An existing target (EEXIST) ends here. Below, exists() follows links and misses a dangling
    // one, hence the extra isSymLink().
    if (!UnsupportedErrno(errno))
        return Result::Failed;
    // A file system without RENAME_NOREPLACE: the target is checked first.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return Result::Failed;
    return ::rename(a.constData(), b.constData()) == 0 ? Result::Ok : Result::Failed;
}
