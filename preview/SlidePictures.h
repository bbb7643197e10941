#pragma once

#include <QImage>
#include <QSize>

class PreviewEngine;
struct tagNTDIR;

// The picture of one cover-flow slide: the folder picture for a folder, the
// photo itself for a photo find (copied, converted when asked, decoded to
// fit the bound), the photo placeholder for a photo that cannot be read, and
// the picture of other files for everything else. The copies made are
// removed again.
// Thread-safe (the engine is).
class SlidePictures
{
public:
    explicit SlidePictures(PreviewEngine &engine);

    // fileSystemFinds: the finds come through a FAT, exFAT or NTFS reader;
    // convert: "CovertThumbPreview" (go through a JPEG copy).
    QImage Make(const tagNTDIR &record, bool fileSystemFinds, const QSize &bound, bool convert);

    static QImage FolderPicture();
    static QImage OtherPicture();
    static QImage PhotoPicture();

private:
    PreviewEngine &m_engine;
};
