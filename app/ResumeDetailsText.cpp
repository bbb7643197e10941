/*
 * Turns image, volume and scan records into panes of translated labels, spacing and values. The
 * three detail methods share MakeLine, which takes the label text and its blanks from one table,
 * kLabels. That table is indexed by the numeric values of Label and Language, so the enums and the
 * table must change together. Nothing here keeps state between calls.
 */
#include "app/ResumeDetailsText.h"

#include "device/FormatSizeText.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The context must match the one in the translation files; otherwise translate returns the source
// text unchanged.
QString Tr(const char *text)
{
    return QCoreApplication::translate("ResumeRecoveryWindow", text);
}

// Blanks after each label, by language: French, German, Italian, Spanish,
// other; a negative count is a tab followed by that many blanks.
struct LabelRow
{
    const char *Text;
    int Blanks[5];
};

// Rows follow the order of Label and columns that of Language. FileSystem is row 4 and Italian
// column 2, which holds -20, so Spacing gives a tab and 20 blanks; German, column 1, gives 31
// blanks.
const LabelRow kLabels[] = {
    {"Image Location:", {8, 9, 8, 9, 9}},
    {"Image Created On:", {19, 18, 13, 22, 5}},
    {"Image Type:", {23, 31, 20, 25, 15}},
    {"Local Disk Size:", {6, 8, 7, 11, 5}},
    {"File System:", {6, 31, -20, 10, 8}},
    {"Local Disk Type:", {7, 12, 14, 16, 4}},
    {"File Location:", {12, 9, 23, 13, 17}},
    {"Scan Information:", {9, 15, 9, 9, 10}},
    {"Scan Date:", {22, 23, 23, 22, 21}},
};

ResumeDetailsText::Line MakeLine(ResumeDetailsText::Label label, ResumeDetailsText::Language language,
                                 const QString &value)
{
    return {ResumeDetailsText::LabelText(label), ResumeDetailsText::Spacing(label, language), value};
}

// Works on the path text: "/data/disk.img" gives "/data". A relative path is resolved against the
// current directory.
QString FolderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

// A flag's index is not its Language value: flags[0] is German, value 1, and flags[1] is French,
// value 0. If both are set, French wins by being tested first. Chinese has no column of its own
// and, like no flag at all, gives Other.
ResumeDetailsText::Language ResumeDetailsText::LanguageOf(const bool flags[5])
{
    // flags: de fr it es zh
    if (flags[1])
        return Language::French;
    if (flags[0])
        return Language::German;
    if (flags[2])
        return Language::Italian;
    if (flags[3])
        return Language::Spanish;
    return Language::Other;
}

QString ResumeDetailsText::LabelText(Label label)
{
    return Tr(kLabels[int(label)].Text);
}

QString ResumeDetailsText::Spacing(Label label, Language language)
{
    const int blanks = kLabels[int(label)].Blanks[int(language)];
    return blanks < 0 ? QLatin1Char('\t') + QString(-blanks, QLatin1Char(' ')) : QString(blanks, QLatin1Char(' '));
}

// The trailing blank belongs to the lookup text, so removing it would lose the translation. For
// other kinds the value is empty, though ImageDetails still adds the line.
QString ResumeDetailsText::ImageTypeText(MediaKindCode kind)
{
    switch (kind) {
    case MediaKindCode::ImageFixedDisk:
        return Tr("Physical Disk Image ");
    case MediaKindCode::ImageRemovableDisk:
        return Tr("Removable Disk Image ");
    case MediaKindCode::ImageVolume:
        return Tr("Local Disk Image ");
    default:
        return QString();
    }
}

ResumeDetailsText::Pane ResumeDetailsText::ImageDetails(const VOLUMEINFO &image, Language language)
{
    Pane pane;
    // A heading of its own, as the other panes have: no value follows it.
    pane.Title = Tr("Image Details:");
    // Keeps at most 32 characters and then cuts at the first zero character: a zero at index 24
    // leaves 24 characters, and 40 characters without one become 32.
    QString created = image.ImageTime.left(32);
    const qsizetype zero = created.indexOf(QChar(0));
    if (zero >= 0)
        created.truncate(zero);
    pane.Lines = {
        MakeLine(Label::ImageLocation, language, FolderOf(image.DevicePath)),
        MakeLine(Label::ImageCreatedOn, language, DateText(created)),
        MakeLine(Label::ImageType, language, ImageTypeText(image.MediaKind)),
    };
    return pane;
}

ResumeDetailsText::Pane ResumeDetailsText::VolumeDetails(const VOLUMEINFO &volume, Language language)
{
    Pane pane;
    pane.Title = Tr("Local Disk Details:");
    pane.TitlePointSize = 12;
    // The file system's value brings two blanks of its own on top of Spacing, so in French the
    // name follows 6 + 2 = 8 blanks.
    pane.Lines = {
        MakeLine(Label::LocalDiskSize, language, volume.SizeText),
        MakeLine(Label::FileSystem, language, QStringLiteral("  ") + FileSystemDisplayName(volume.FsTag)),
        MakeLine(Label::LocalDiskType, language, Tr("Local Disk in Disk Image")),
    };
    return pane;
}

ResumeDetailsText::Pane ResumeDetailsText::ScanFileDetails(const QString &path, const QString &sourceName,
                                                           const QString &saveTime, Language language)
{
    Pane pane;
    pane.Title = Tr("File Details:");
    pane.Lines = {
        MakeLine(Label::FileLocation, language, FolderOf(path)),
        MakeLine(Label::ScanInformation, language, sourceName),
        MakeLine(Label::ScanDate, language, DateText(saveTime)),
    };
    return pane;
}

QString ResumeDetailsText::DateText(const QString &stored)
{
    // The files keep " , " between the date and the time.
    QString text = stored.trimmed();
    // In "Sun Dec 13 2026 , 23:40:00" the match is at index 15, and its three characters become
    // two. Only the first match is changed; text without one is just trimmed.
    const qsizetype comma = text.indexOf(QLatin1String(" , "));
    if (comma >= 0)
        text.replace(comma, 3, QStringLiteral(", "));
    return text;
}

QString ResumeDetailsText::SizeOfDrive(quint64 bytes)
{
    return SizeText(bytes, 8);
}

// Tags are compared exactly, including case. One that is not listed, such as "exFAT", is shown as
// it stands.
QString ResumeDetailsText::FileSystemDisplayName(const QString &tag)
{
    if (tag == QLatin1String("HFS+"))
        return QStringLiteral("HFS+ (Mac OS Extended)");
    if (tag == QLatin1String("HFSX"))
        return QStringLiteral("HFSX (Mac OS Extended, Case-sensitive)");
    if (tag == QLatin1String("FAT32"))
        return QStringLiteral("MS-DOS (FAT32)");
    if (tag == QLatin1String("NTFS"))
        return QStringLiteral("Windows NT Filesystem (NTFS)");
    return tag;
}
