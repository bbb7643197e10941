/*
 * Answers questions about a find by comparing text in its name, without opening the find or
 * keeping anything between calls. The photo tests want an exact match of the whole ending or type
 * name in one table, while the copy limit compares the end of the name with dotted endings in any
 * case. The camera RAW test is left to FileTypeClassifier and does not consult the table here.
 */
#include "preview/PhotoTypes.h"

#include "results/model/FileTypeClassifier.h"

#include <QLatin1StringView>

#include <algorithm>
#include <iterator>

namespace {

// Entries must be upper case and without a dot: callers upper-case their text and compare it with
// ==.
const char *const PhotoNames[] = {"NEF", "CRW", "CR2", "ORF", "SR2", "SRF", "K25", "KDC", "DCR",
                                  "RAF", "MRW", "PEF", "JPEG", "PNG", "BMP", "JPG", "TIFF", "TIF",
                                  "GIF", "ARW", "DNG", "ERF", "NRW", "MOS", "RAW", "X3F"};
const char *const VideoEndings[] = {".mp4", ".mov", ".avi", ".m4v", ".m4b", ".3gp", ".dv"};
const char *const AudioEndings[] = {".aiff", ".wav", ".m4a", ".midi", ".au", ".mp3"};

template <std::size_t N>
bool InList(const QString &upper, const char *const (&list)[N])
{
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char *name) { return upper == QLatin1StringView(name); });
}

template <std::size_t N>
bool EndsWithAny(const QString &name, const char *const (&list)[N])
{
    return std::any_of(std::begin(list), std::end(list), [&](const char *ending) {
        return name.endsWith(QLatin1StringView(ending), Qt::CaseInsensitive);
    });
}

// The text after the last '.', upper-cased; null when there is no '.'.
QString Ending(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.b.nef" gives "NEF".
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

} // namespace

bool PhotoTypes::IsPhotoFileName(const QString &name)
{
    const QString ending = Ending(name);
    return !ending.isNull() && InList(ending, PhotoNames);
}

bool PhotoTypes::IsPhotoFileType(QString &typeName)
{
    // The caller's string is changed even when the answer is false.
    typeName = typeName.toUpper();
    return InList(typeName, PhotoNames);
}

bool PhotoTypes::IsCameraRawFileName(const QString &name)
{
    return FileTypeClassifier::IsCameraRawName(name);
}

qint64 PhotoTypes::MediaCopyLimit(const QString &name)
{
    if (EndsWithAny(name, VideoEndings))
        return VideoLimit;
    if (EndsWithAny(name, AudioEndings))
        return AudioLimit;
    return OtherLimit;
}
