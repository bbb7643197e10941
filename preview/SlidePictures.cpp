#include "preview/SlidePictures.h"

#include "formats/tagNTDIR.h"
#include "preview/PhotoTypes.h"
#include "preview/PreviewEngine.h"
#include "results/model/FileTypeClassifier.h"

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

QImage SlidePictures::PhotoPicture()
{
    return QImage(QStringLiteral(":/images/img_KindPhoto.png"));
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
    const bool photoName = PhotoTypes::IsPhotoFileType(extension);
    // The other photo types (PGM, TGA, PSD, ...) are decoded by their bytes
    // where a decoder knows them; a photo that gives no picture shows the
    // photo placeholder, never the one of sounds and movies.
    if (!photoName && !FileTypeClassifier::IsPhotoTypeName(name))
        return OtherPicture();
    if (fileSystemFinds && !record.IsFile())
        return PhotoPicture();
    PreviewEngine::PictureRequest request;
    request.Road = FindExtractor::Road::Slide;
    request.Bound = bound;
    request.ConvertToJpeg = convert;
    request.AnyName = !photoName;
    const QImage picture = m_engine.LoadFindPicture(record, request);
    return picture.isNull() ? PhotoPicture() : picture;
}
