#pragma once

// A FAT volume made for one test with mkfs.vfat and filled with mtools, in a
// temporary folder of its own; the test then patches its bytes in memory.

#include "SystemTools.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>

class MtoolsImage
{
public:
    MtoolsImage() { qputenv("MTOOLS_SKIP_CHECK", "1"); }

    // A sparse file of bytes formatted with mkfs.vfat and the given options
    // ("-F", "32", "-s", "1", ...).
    bool Format(qint64 bytes, const QStringList &options)
    {
        QFile f(Path());
        if (!m_dir.isValid() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !f.resize(bytes))
            return Fail(QStringLiteral("cannot make ") + Path());
        f.close();
        return Run("mkfs.vfat", QStringList{"--invariant"} + options + QStringList{Path()});
    }
    // The file at source copied in as ::/name (folders must exist).
    bool Copy(const QString &source, const QString &name)
    {
        return Run("mcopy", {"-m", "-i", Path(), source, QStringLiteral("::/") + name});
    }
    // data written in as ::/name.
    bool Put(const QByteArray &data, const QString &name)
    {
        const QString source = m_dir.filePath(QStringLiteral("put.bin"));
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
            return Fail(QStringLiteral("cannot write ") + source);
        f.close();
        return Copy(source, name);
    }
    // Files written in under folder (which must exist; "" for the root) with
    // one run of mcopy, in the order given: name and data of each.
    bool PutMany(const QList<QPair<QString, QByteArray>> &named, const QString &folder)
    {
        QStringList sources;
        for (const auto &n : named) {
            const QString source = m_dir.filePath(QStringLiteral("many/") + n.first);
            QFile f(source);
            if (!QDir().mkpath(m_dir.filePath(QStringLiteral("many")))
                || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(n.second) != n.second.size())
                return Fail(QStringLiteral("cannot write ") + source);
            sources << source;
        }
        const bool ok = Run("mcopy", QStringList{"-m", "-i", Path()} + sources
                                         + QStringList{QStringLiteral("::/") + folder + QLatin1Char('/')});
        QDir(m_dir.filePath(QStringLiteral("many"))).removeRecursively();
        return ok;
    }
    bool MakeFolder(const QString &name) { return Run("mmd", {"-i", Path(), QStringLiteral("::/") + name}); }
    bool Delete(const QString &name) { return Run("mdel", {"-i", Path(), QStringLiteral("::/") + name}); }
    // mattrib with the given changes ("-a", "+r", ...) on ::/name.
    bool Attrib(const QStringList &changes, const QString &name)
    {
        return Run("mattrib", QStringList{"-i", Path()} + changes + QStringList{QStringLiteral("::/") + name});
    }

    QByteArray Bytes() const
    {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The image made again from bytes (a patched copy of Bytes()), before the
    // tools go on writing to it or a scan reads it.
    bool SetBytes(const QByteArray &bytes)
    {
        QFile f(Path());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return Fail(QStringLiteral("cannot write ") + Path());
        return true;
    }
    QString Path() const { return m_dir.filePath(QStringLiteral("volume.img")); }
    const QString &Error() const { return m_error; }

    // The tools these images need, or empty when all are there.
    static QString Missing()
    {
        for (const char *tool : {"mkfs.vfat", "mcopy", "mdel", "mmd", "mattrib"})
            if (systemtools::Tool(tool).isEmpty())
                return QString::fromLatin1(tool);
        return QString();
    }

private:
    bool Run(const char *tool, const QStringList &args)
    {
        const QString program = systemtools::Tool(tool);
        if (program.isEmpty() || !systemtools::RunTool(program, args))
            return Fail(QString::fromLatin1(tool) + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + " failed");
        return true;
    }
    bool Fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    QTemporaryDir m_dir;
    QString m_error;
};
