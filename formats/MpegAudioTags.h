#pragma once

#include <QByteArray>
#include <QtGlobal>

class FileBytes;

// The tags that may follow the last frame of an MPEG audio stream: APE tags
// and ID3v1 tags, one after the other. Both MPEG audio recognisers add them
// to the file and take the stream's title from them.
class MpegAudioTags
{
public:
    struct Result
    {
        quint64 bytes = 0;  // length of the tags walked
        QByteArray title;   // the last title a tag gave
        bool hasTitle = false;
    };

    // True when an APE or an ID3v1 tag starts at file position `pos`.
    static bool StartsAt(FileBytes &bytes, quint64 pos);
    // Walks the tags from `pos` (at most a few of them).
    static Result Walk(FileBytes &bytes, quint64 pos);
};
