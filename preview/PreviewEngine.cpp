/*
 * Turns one find into a decoded picture: the extractor copies it into the private folder, the
 * converter decodes the copy, and the copy is removed before the picture is returned. Extractor
 * and converter both hold on to m_folder, so it must stay declared before them, to be built first
 * and destroyed last.
 */
#include "preview/PreviewEngine.h"

#include "formats/tagNTDIR.h"
#include "preview/PhotoTypes.h"

PreviewEngine::PreviewEngine(DestinationFs &fs, const QString &workFolder,
                             std::shared_ptr<const CameraRawDecoder> raw)
    : m_folder(fs, workFolder)
    , m_extractor(m_folder)
    , m_converter(m_folder, std::move(raw))
{
}

QImage PreviewEngine::LoadFindPicture(const tagNTDIR &record, const PictureRequest &request, PictureRead *read)
{
    const bool photoName = PhotoTypes::IsPhotoFileName(record.Name);
    if (!photoName && !request.AnyName)
        return {};
    const FindExtractor::Copy copy = request.Source ? m_extractor.ExtractPicture(record, request.Road, *request.Source)
                                                    : m_extractor.ExtractPicture(record, request.Road);
    // Filled before the null test, so the caller learns why there is no picture. A name refused
    // above leaves it untouched.
    if (read)
        *read = {copy.SourceLost, copy.PartlyUnread};
    if (copy.IsNull())
        return {};
    QImage image;
    if (request.ConvertToJpeg && photoName) {
        const QString jpeg = m_converter.ConvertToJpeg(copy.Path, request.Bound); // removes the copy
        if (!jpeg.isEmpty()) {
            image = m_converter.LoadPicture(jpeg, request.Bound);
            m_folder.Remove(jpeg);
        }
    } else {
        image = m_converter.LoadPicture(copy.Path, request.Bound);
        m_folder.Remove(copy.Path);
    }
    return image;
}
