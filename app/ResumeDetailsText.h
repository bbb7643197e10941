#pragma once

#include "device/VOLUMEINFO.h"

#include <QList>
#include <QString>

// What the resume window's details pane says about the chosen image, volume
// of an image or saved scan, and the size texts of its list rows. No
// widgets: ResumeSourceLists writes a pane into a QTextEdit.
class ResumeDetailsText
{
public:
    // The user-interface language, as far as the spacing of the labels goes.
    enum class Language { French, German, Italian, Spanish, Other };

    enum class Label {
        ImageLocation,
        ImageCreatedOn,
        ImageType,
        LocalDiskSize,
        FileSystem,
        LocalDiskType,
        FileLocation,
        ScanInformation,
        ScanDate,
    };

    struct Line
    {
        QString Label;   // translated, e.g. "Image Location:"
        QString Spacing; // blanks (and a tab) that line the values up
        QString Value;
    };

    struct Pane
    {
        QString Title;        // shown bold
        int TitlePointSize = 11;
        QList<Line> Lines;
    };

    // The language of the labels from GlobalApp::LanguageFlags (de fr it es zh),
    // tested in the order French, German, Italian, Spanish.
    static Language LanguageOf(const bool flags[5]);

    static QString LabelText(Label label);
    static QString Spacing(Label label, Language language);

    // An image chosen as a whole: its folder, creation time and kind.
    static Pane ImageDetails(const VOLUMEINFO &image, Language language);
    // A volume inside an image: its size, file system and kind.
    static Pane VolumeDetails(const VOLUMEINFO &volume, Language language);
    // A saved scan: its folder, the scanned source and the date of saving.
    static Pane ScanFileDetails(const QString &path, const QString &sourceName, const QString &saveTime,
                                Language language);

    // The save time of a saved scan, or the time an image was made, as the
    // pane shows it: the file's text ("Sun Dec 13 2026 , 23:40:00") with the
    // date and the time parted as a sentence parts them ("Sun Dec 13 2026,
    // 23:40:00").
    static QString DateText(const QString &stored);
    // " Physical Disk Image " and the others: the kind of an image by its type code.
    static QString ImageTypeText(MediaKindCode kind);
    // Size of a listed file or image: eight significant digits, two
    // decimals cut, as the program writes the size of a disk or volume.
    static QString SizeOfDrive(quint64 bytes);
    // "MS-DOS (FAT32)" and the others for the file-system tag of a record.
    static QString FileSystemDisplayName(const QString &tag);
};
