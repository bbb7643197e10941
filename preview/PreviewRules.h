#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

// What the preview pane does with a selected find, decided by its name, and
// how a picture is fitted into the pane.
class PreviewRules
{
public:
    enum class Kind { Video, Audio, NoPreview, Picture };

    // The size a picture of the preview pane is fitted into.
    static constexpr int PaneWidth = 515;
    static constexpr int PaneHeight = 190;

    // Tests the upper-cased name for the texts of each group ("CLIP.AVI.JPG"
    // is a video). fileSystemFind: a FAT, exFAT or NTFS find (".CAF" is then
    // refused, else ".CAFF"). userTypes: type names of the user's own header
    // rows that no recogniser sizes; their finds (and then names without a
    // dot) get no preview.
    static Kind Classify(const QString &name, bool fileSystemFind, const QStringList &userTypes = {});

    // The picture fitted into bound when it is larger, aspect kept, smooth.
    static QImage Fit(const QImage &image, const QSize &bound = QSize(PaneWidth, PaneHeight));
    // Kodak K25 and KDC previews are shown covering 100 x 100.
    static bool IsKodakName(const QString &name);
    static QImage ApplyKodakRule(const QImage &image);
    // The picture of the selection or first-picture preview as it is shown.
    static QImage Place(const QImage &image, const QString &name, bool kodakRule);
};
