/*
 * Resolves the folder on every call, so a changed environment variable counts at once; failures
 * give empty results.
 */
#include "Samples.h"

#include <QDir>
#include <QFile>
#include "PhotoTestPaths.h"

QString samplesDir()
{
    const QByteArray set = qgetenv("PHOTO_SAMPLES_DIR");
    const QString root = set.isEmpty() ? QStringLiteral(PHOTO_SAMPLES_DIR) : QString::fromLocal8Bit(set);
    const QString dir = QDir::cleanPath(root + QStringLiteral("/stripped"));
    return QDir(dir).exists() ? dir : QString();
}

QByteArray sampleBytes(const QString &name)
{
    const QString dir = samplesDir();
    // Without this check the path would become "/" plus name, at the file system's root.
    if (dir.isEmpty())
        return QByteArray();
    QFile f(dir + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
