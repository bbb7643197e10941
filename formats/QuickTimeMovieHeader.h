#pragma once

#include "formats/Atoms.h"
#include "formats/ParserContext.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What the movie atom ("moov") of a QuickTime-structured file tells about the
// movie: its length from the movie header ("mvhd"), the capture date and
// camera model from a camera's metadata block ("CNDA", an EXIF block), and a
// name from the user data ("udta": 0xA9 "nam" or 0xA9 "snk").
struct MovieFacts
{
    quint32 seconds = 0;
    QByteArray date;       // the camera block's DateTime, ':' turned into '-'
    bool hasDate = false;
    quint8 movieKind = 0;  // sub-kind of a listed camera model; 0 for any other
    QByteArray title;      // Latin-1, empty when there is none
    bool hasTitle = false;
};

class QuickTimeMovieHeader
{
public:
    // The movie's length in whole seconds from the movie header among the
    // children of the movie atom at `moov`; 0 when there is none.
    static quint32 Seconds(FileBytes &bytes, quint64 moov, const AtomHeader &atom);

    // Everything the movie atom at `moov` tells (its length, the camera block,
    // the user-data name).
    static MovieFacts Read(const ParserContext &ctx, quint64 moov, const AtomHeader &atom);

    // The duration part of a movie's name: " (N sec)" behind a text, or the
    // start sector and "(N sec)" when the text is empty; nothing for 0 seconds.
    static void AppendSeconds(QString &info, quint64 startSector, quint32 seconds);
};
