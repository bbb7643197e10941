#pragma once

#include "preview/FindExtractor.h"
#include "preview/JpegConverter.h"
#include "preview/PreviewTempFolder.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class CameraRawDecoder;
class DestinationFs;
struct tagNTDIR;

// The preview engine of one results window: its private folder, the copies of
// finds and their pictures. Workers call it (never the GUI thread for a
// copy): LoadFindPicture is the one call the selection preview, the
// thumbnails, the first picture, the running preview and the cover flow's
// slides make. Thread-safe.
class PreviewEngine
{
public:
    // fs: the destination layer that creates the copies; workFolder: where
    // the private folder is made (the system's temporary folder when empty);
    // raw: the camera RAW decoder (may be null).
    PreviewEngine(DestinationFs &fs, const QString &workFolder, std::shared_ptr<const CameraRawDecoder> raw);

    void SetSource(const PreviewSource &source) { m_extractor.SetSource(source); }
    PreviewSource Source() const { return m_extractor.Source(); }

    PreviewTempFolder &Folder() { return m_folder; }
    FindExtractor &Extractor() { return m_extractor; }
    JpegConverter &Converter() { return m_converter; }

    struct PictureRequest
    {
        FindExtractor::Road Road = FindExtractor::Road::Selection;
        QSize Bound;               // decode to fit (invalid: full size)
        bool ConvertToJpeg = false; // "CovertThumbPreview": go through a JPEG copy
        std::optional<PreviewSource> Source; // read the find from here, not the source set
        // Decode whatever the name: the picture's format is taken from its
        // bytes (the preview of a chosen row). Otherwise only photo names.
        bool AnyName = false;
    };
    // What the read of a find met.
    struct PictureRead
    {
        bool SourceLost = false;   // the source stopped answering: no picture
        bool PartlyUnread = false; // sectors could not be read: the picture is not whole (or none)
    };
    // The picture of a photo find, decoded at the bound; the copies it made
    // are removed again. Null when the find is no picture that can be read.
    // read, when given, tells what the read of the find met.
    QImage LoadFindPicture(const tagNTDIR &record, const PictureRequest &request, PictureRead *read = nullptr);

private:
    PreviewTempFolder m_folder;
    FindExtractor m_extractor;
    JpegConverter m_converter;
};
