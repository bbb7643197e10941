#pragma once

// What a saved file's own bytes show of damage that no volume structure can
// show: a start of zeros where its format's header belongs (its first
// cluster moved onto wiped space, or overwritten), and a JPEG that ends
// before its end-of-image marker (its recorded size lowered inside its last
// cluster), or whose recorded size runs on past that marker into zeros
// (raised into the slack of its last cluster, or past a deleted file's end). It is fed the bytes as they are written, so the source is not
// read again: the first sector of every file, and the whole of a JPEG of at
// most MaxJpegBytes.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class SavedFileCheck
{
public:
    // A JPEG larger than this is not held and not checked for its end: the
    // recogniser's search for the end marker stops after that many bytes, so
    // it could not tell a whole larger file from a cut one.
    static constexpr quint64 MaxJpegBytes = 30ull << 20;

    // name: the file's name on the volume (its extension names its type);
    // size: the size the volume records.
    SavedFileCheck(const QString &name, quint64 size);

    // The next bytes of the file, in file order.
    void Add(const char *data, qint64 length);

    // The file's name is one of the built-in types, it has bytes, and its
    // first sector (its first 512 bytes, or all of a shorter file) holds only
    // zeros. No built-in type's signature is all zeros; a PICT picture is
    // left out: its first 512 bytes are an application header that is zeros
    // by custom.
    bool ZeroStart() const;
    // A JPEG by name that the JPEG recogniser accepts, but in whose bytes it
    // finds no end-of-image marker. One whose last two bytes are that marker,
    // or that holds one behind the point where the walk stopped (at a marker
    // it does not know), is taken as whole.
    bool EndMissing() const;
    // A JPEG by name whose end-of-image marker the recogniser finds, and
    // after which the file holds only zero bytes, or a sector of zeros before
    // anything else: how many bytes follow the marker (0 for none, or when
    // anything else follows it at once: motion photos, maker trailers and
    // second pictures are the file's own).
    quint64 ZeroTail() const;

private:
    // What the JPEG recogniser makes of the held bytes, worked out once.
    struct JpegEnd
    {
        bool Examined = false;
        bool Missing = false;
        quint64 ZeroTail = 0;
    };
    void Examine() const;

    mutable JpegEnd m_end;
    bool m_typed = false;
    bool m_jpeg = false;
    QByteArray m_head;  // the first sector
    QByteArray m_whole; // a JPEG's bytes
};
