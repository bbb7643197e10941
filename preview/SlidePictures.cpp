#include "preview/SlidePictures.h"

#include "formats/tagNTDIR.h"
#include "preview/PhotoTypes.h"
#include "preview/PreviewEngine.h"

SlidePictures::SlidePictures(PreviewEngine &engine)
    : m_engine(engine)
{
}

QImage SlidePictures::FolderPicture()
{
    return QImage(QStringLiteral(":/images/img_Folder.png"));
}

QImage SlidePictures::OtherPicture()
{
    return QImage(QStringLiteral(":/images/img_m4r.png"));
}

QImage SlidePictures::Make(const tagNTDIR &record, bool fileSystemFinds, const QSize &bound, bool convert)
{
    if (record.IsFolder())
        return FolderPicture();
    const QString name = record.Name.trimmed();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return OtherPicture();
    QString extension = name.mid(dot + 1).toUpper();
    if (!PhotoTypes::IsPhotoFileType(extension))
        return OtherPicture();
    if (fileSystemFinds && !record.IsFile())
        return OtherPicture();
    PreviewEngine::PictureRequest request;
    request.Road = FindExtractor::Road::Slide;
    request.Bound = bound;
    request.ConvertToJpeg = convert;
    const QImage picture = m_engine.LoadFindPicture(record, request);
    return picture.isNull() ? OtherPicture() : picture;
}
