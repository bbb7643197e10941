#pragma once

// A card image with a split camera movie, made at test time: sparse, so
// only the marked bytes are data.

#include "formats/tagNTDIR.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A card image of a camera movie whose 40 MiB of media data lies before its
// header, as some cameras write it (sparse: only the marked bytes are data).
class SplitMovieCard
{
public:
    static constexpr quint64 MediaBytes = 40ull << 20;
    static constexpr quint64 MediaSector = 64;
    static constexpr quint64 HeaderSector = MediaSector + MediaBytes / 512; // the unit after the media data
    static constexpr int HeaderPart = 1024;                                  // "ftyp" and the atom after it

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("card.img"));
    QByteArray header;     // the header's first sectors as written
    QByteArray mediaStart; // the first bytes of the media data as written

    SplitMovieCard()
    {
        header = QByteArray(10 * 512, '\0');
        for (int i = 0; i < header.size(); ++i)
            header[i] = char('h' + i % 7);
        Put32(header, 24, HeaderPart - 24);
        // The camera's pointer to its media data (sub-kind 1, byte 1886).
        const quint32 pointer = quint32(MediaBytes) + 17;
        for (int i = 0; i < 4; ++i)
            header[1886 + i] = char(pointer >> (8 * i));
        mediaStart = QByteArray(64 * 1024, '\0');
        for (int i = 0; i < mediaStart.size(); ++i)
            mediaStart[i] = char('m' + i % 5);
        Put32(mediaStart, 0, quint32(MediaBytes));
        mediaStart.replace(4, 4, "mdat");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(HeaderSector * 512 + (20 << 20))))
            ADD_FAILURE() << "cannot make " << path.toStdString();
        f.seek(qint64(MediaSector * 512));
        f.write(mediaStart);
        f.seek(qint64(HeaderSector * 512));
        f.write(header);
    }

    static void Put32(QByteArray &bytes, int at, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(v >> (24 - 8 * i));
    }

    tagNTDIR Record() const
    {
        tagNTDIR r;
        r.Flags = EntryFlags::File;
        r.Id = 77;
        r.Location = HeaderSector;
        r.Size = HeaderPart + MediaBytes;
        r.SpecialSave = 1;
        r.MovieKind = 1;
        r.Name = QStringLiteral("MVI_0001.MOV");
        return r;
    }
};

