/*
 * Derives a file-type signature from sample files in three stages: Filter decides which chosen
 * files may join the samples, ReadHeads cuts each readable one to a fixed-length head, and Search
 * looks for a byte run that enough heads share at one offset. Nothing is kept between calls, so
 * each stage works from the lists it is given. Duplicates are told by content, so a renamed copy
 * counts as already listed.
 */
#include "scan/SampleSignature.h"

#include <QFile>
#include <QFileInfo>

QList<QByteArray> SampleSignature::ReadHeads(const QStringList &paths)
{
    QList<QByteArray> heads;
    for (const QString &path : paths) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.read(100);
        if (bytes.isEmpty())
            continue;
        QByteArray head = bytes.left(HeadBytes);
        // Pads a short file with zeros, so Search can cut each offset and length from any head: a
        // 5-byte file gives its 5 bytes and 11 zeros.
        head.resize(HeadBytes, '\0');
        heads.append(head);
    }
    return heads;
}

std::optional<SampleSignature::Found> SampleSignature::Search(const QList<QByteArray> &heads)
{
    const qsizetype n = heads.size();
    // Rounds down: 10 heads need 7 matches, and 11 also need 7 (770 / 100).
    const qsizetype needed = n * 70 / 100;
    if (n == 0)
        return std::nullopt;
    for (qsizetype k = 0; k < n; ++k) {
        for (int length = 8; length >= 3; --length) {
            for (int offset = 0; offset <= HeadBytes - length; ++offset) {
                const QByteArray candidate = heads[k].mid(offset, length);
                if (candidate.count('\0') == length)
                    continue;
                qsizetype count = 0;
                // Starting at k loses nothing: had an earlier head held this run here, that head's
                // own turn would have counted it in full and found it too rare.
                for (qsizetype j = k; j < n; ++j)
                    if (heads[j].mid(offset, length) == candidate)
                        ++count;
                if (count >= needed && count > 0)
                    return Found{candidate, offset};
            }
        }
    }
    return std::nullopt;
}

bool SampleSignature::SameContent(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    if (fa.size() != fb.size())
        return false;
    constexpr qint64 Block = 1 << 16;
    for (;;) {
        const QByteArray x = fa.read(Block);
        const QByteArray y = fb.read(Block);
        if (x != y)
            return false;
        // An empty block means the end or a failed read, so equality is granted only when both
        // files ended without error. Two empty files are the same.
        if (x.isEmpty())
            return fa.error() == QFile::NoError && fb.error() == QFile::NoError && fa.atEnd() && fb.atEnd();
    }
}

namespace {

bool Listed(const QStringList &listed, const QString &path)
{
    for (const QString &s : listed)
        if (SampleSignature::SameContent(path, s))
            return true;
    return false;
}

} // namespace

SampleSignature::Choice SampleSignature::Filter(const QStringList &listed, const QStringList &chosen)
{
    Choice c;
    QStringList known = listed;
    const bool haveReference = !listed.isEmpty();
    const QString reference = haveReference ? QFileInfo(listed.first()).suffix() : QString();
    qsizetype i = 0;
    // Until one file is taken the suffix must equal the listed samples' exactly.
    for (; i < chosen.size(); ++i) {
        const QFileInfo info(chosen[i]);
        if (haveReference && info.suffix() != reference)
            c.ExtensionMismatch = true;
        // known grows with each accepted file, so a file chosen twice is taken once.
        const bool dup = Listed(known, chosen[i]);
        c.AlreadyListed |= dup;
        const bool small = info.size() < MinSampleBytes;
        c.TooSmall |= small;
        if (!dup && !small && info.isFile() && !c.ExtensionMismatch) {
            c.Accepted.append(chosen[i]);
            known.append(chosen[i]);
            ++i;
            break;
        }
    }
    if (c.Accepted.isEmpty())
        return c;
    // From here the first accepted file sets the suffix, and case no longer matters: after a.jpg,
    // b.JPG passes.
    const QString suffix = QFileInfo(c.Accepted.first()).suffix();
    for (; i < chosen.size(); ++i) {
        const QFileInfo info(chosen[i]);
        const bool match = info.suffix().compare(suffix, Qt::CaseInsensitive) == 0;
        c.ExtensionMismatch |= !match;
        const bool dup = Listed(known, chosen[i]);
        c.AlreadyListed |= dup;
        const bool small = info.size() < MinSampleBytes;
        c.TooSmall |= small;
        if (match && !dup && !small && info.isFile()) {
            c.Accepted.append(chosen[i]);
            known.append(chosen[i]);
        }
    }
    return c;
}
