#include "recover/RecoveredFile.h"

#include "results/model/NameSanitizer.h"

using Result = DestinationFs::Result;

RecoveredFile::RecoveredFile(DestinationFs &fs, int folder)
    : m_fs(fs)
    , m_folder(folder)
{
}

RecoveredFile::~RecoveredFile()
{
    if (m_file >= 0)
        Discard();
}

namespace {
constexpr qsizetype MaxNameBytes = 255;
}

QString RecoveredFile::NumberedName(const QString &name, const QString &number, int attempt)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? name.left(dot) : name;
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    // The tail begins with '@', so that the number stays apart from the
    // name: "2.JPEG" of sector 2 becomes "2@2.JPEG", not "22.JPEG", the name
    // of the raw find at sector 22 (the sector-run saver drops '@' from the
    // names it copies). A find from a file system may carry '@' in its own
    // name; a retry name that meets such a file is taken by the next attempt.
    QString tail = QStringLiteral("@");
    if (number.isEmpty())
        tail += QString::number(attempt);
    else if (attempt > 1)
        tail += number + QLatin1Char('-') + QString::number(attempt);
    else
        tail += number;
    tail += ext;
    // A long name gives up the end of its base, not the retry's tail: cut to
    // fit 255 bytes, the tail would vanish and the retry clash again. A base
    // that already ends in this tail would come back whole as the name it
    // replaces: it gives up one more character.
    QString cut = base;
    const qsizetype tailBytes = tail.toUtf8().size();
    while (!cut.isEmpty() && (cut.toUtf8().size() + tailBytes > MaxNameBytes || cut + tail == name)) {
        cut.chop(1);
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
    }
    return NameSanitizer::Sanitize(cut + tail);
}

Result RecoveredFile::Create(const QString &name, const QString &number)
{
    const QString first = NameSanitizer::Sanitize(name);
    Result result = Result::Failed;
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        const QString tryName = attempt == 0 ? first : NumberedName(first, number, attempt);
        QString made;
        m_file = m_fs.CreateFile(m_folder, tryName, &result, &made);
        if (m_file >= 0) {
            m_name = made;
            m_written = 0;
            return Result::Ok;
        }
        if (result != Result::Exists)
            return result;
    }
    return result;
}

Result RecoveredFile::Write(const char *data, qint64 length)
{
    if (m_file < 0)
        return Result::Failed;
    const Result r = m_fs.Write(m_file, data, length);
    if (r == Result::Ok)
        m_written += length;
    return r;
}

Result RecoveredFile::Finish(const std::optional<FileStamp> &modified)
{
    if (m_file < 0)
        return Result::Failed;
    if (modified)
        m_fs.SetModified(m_file, *modified); // a date that cannot be set is skipped
    const Result r = m_fs.Close(m_file);
    m_file = -1;
    if (r != Result::Ok)
        m_fs.Remove(m_folder, m_name);
    return r;
}

void RecoveredFile::Discard()
{
    if (m_file < 0)
        return;
    m_fs.Close(m_file);
    m_file = -1;
    m_fs.Remove(m_folder, m_name);
}
