/*
 * Sorts finds into video, audio, refused or picture by searching the upper-cased name for dotted
 * texts, and scales pictures for the pane. Classify tries the groups in a fixed order and the
 * first match wins; a name that matches none is a picture. Place fits the picture first and then
 * applies the Kodak rule to the result.
 */
#include "preview/PreviewRules.h"

#include <QLatin1StringView>

#include <initializer_list>

namespace {

bool ContainsAny(const QString &upper, std::initializer_list<const char *> texts)
{
    for (const char *text : texts)
        if (upper.contains(QLatin1StringView(text)))
            return true;
    return false;
}

bool IsNoPreview(const QString &upper, bool fileSystemFind)
{
    if (ContainsAny(upper, {".RPS", ".OGG", ".MEF", ".WMV", ".WMA", ".MPEG", ".MPG", ".DIVX", ".OGM", ".MKV",
                            ".3G2", ".VOB", ".MTS", ".PSP", ".DWG", ".MOI", ".PCT"}))
        return true;
    // ".RA" also begins ".RAF" and ".RAW", which must stay pictures; ".RAR" is refused here too.
    if (upper.contains(QLatin1StringView(".RA")) && !upper.contains(QLatin1StringView(".RAF"))
        && !upper.contains(QLatin1StringView(".RAW")))
        return true;
    if (ContainsAny(upper, {".PSD", ".INDD", ".RM", ".ACD", ".AJP", ".AMR", ".AT3", ".DJVU", ".DSS", ".F4V"}))
        return true;
    // The shorter text also matches ".CAFF", so a file-system find is refused under both endings,
    // another find only under the longer one.
    if (upper.contains(QLatin1StringView(fileSystemFind ? ".CAF" : ".CAFF")))
        return true;
    if (upper.contains(QLatin1StringView(".IFF")) && !upper.contains(QLatin1StringView(".TIFF")))
        return true;
    return ContainsAny(upper, {".MQV", ".PBM", ".PGM", ".SVI", ".TGA", ".VID", ".TOD", ".M4R", ".HDMOV", ".NRA",
                               ".SND", ".JP2", ".MXF", ".EPS"});
}

bool IsUserType(const QString &name, const QStringList &userTypes)
{
    if (userTypes.isEmpty())
        return false;
    const QString trimmed = name.trimmed();
    const qsizetype dot = trimmed.lastIndexOf(QLatin1Char('.'));
    // With no ending to compare, the name counts as a match as soon as the list has an entry.
    if (dot < 0)
        return true;
    const QString ending = trimmed.mid(dot + 1);
    for (const QString &type : userTypes)
        if (ending.compare(type.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

PreviewRules::Kind PreviewRules::Classify(const QString &name, bool fileSystemFind, const QStringList &userTypes)
{
    const QString upper = name.toUpper();
    // A text matches anywhere and also as the start of a longer ending: "SONG.AUX" is audio
    // through ".AU".
    if (ContainsAny(upper, {".AVI", ".MP4", ".MOV", ".M4V", ".3GP", ".M4B", ".DV"}))
        return Kind::Video;
    if (ContainsAny(upper, {".AIFF", ".AIF", ".WAV", ".MP3", ".M4A", ".MIDI", ".MID", ".AU"}))
        return Kind::Audio;
    if (IsNoPreview(upper, fileSystemFind) || IsUserType(name, userTypes))
        return Kind::NoPreview;
    return Kind::Picture;
}

QImage PreviewRules::Fit(const QImage &image, const QSize &bound)
{
    if (image.isNull() || bound.isEmpty())
        return image;
    // Smaller pictures are never enlarged. With the pane's 515 x 190, an 800 x 600 picture becomes
    // 253 x 190.
    if (image.width() <= bound.width() && image.height() <= bound.height())
        return image;
    return image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool PreviewRules::IsKodakName(const QString &name)
{
    const QString tail = name.right(4).toUpper();
    return tail == QLatin1String(".K25") || tail == QLatin1String(".KDC");
}

QImage PreviewRules::ApplyKodakRule(const QImage &image)
{
    if (image.isNull())
        return image;
    // The shorter side becomes 100 and the longer one may exceed it, uncropped: 253 x 190 becomes
    // 133 x 100. Small pictures are enlarged here, unlike in Fit.
    return image.scaled(QSize(100, 100), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

QImage PreviewRules::Place(const QImage &image, const QString &name, bool kodakRule)
{
    const QImage fitted = Fit(image);
    return kodakRule && IsKodakName(name) ? ApplyKodakRule(fitted) : fitted;
}
