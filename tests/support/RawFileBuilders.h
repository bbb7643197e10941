#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Camera RAW files built byte by byte from the public layouts of their
// formats (TIFF/EP, DNG, the makers' notes, CIFF, MRW, X3F, RAF), since no
// tool writes them. Each is small (a 64 x 48 raw image of 16-bit samples, a
// tiny JPEG preview) and ends exactly where its structure says it ends, with
// the camera text, date and previews a recogniser must find.
namespace rawfiles {

struct Built
{
    QString label;         // what it is, for messages
    int typeId = -1;       // the header-table type id that must accept it
    QString typeName;      // its folder and extension
    QByteArray bytes;      // the whole file: the size a scan must find
    QString info;          // the name text the recogniser must compose
    QByteArray make;       // what LibRaw must call it (empty: not checked)
    QByteArray model;
    quint64 preview1Offset = 0;
    quint32 preview1Length = 0;
    quint64 preview2Offset = 0;
    quint32 preview2Length = 0;
};

// A file description with its name, type and camera filled in.
Built Begin(const char *label, int typeId, const char *typeName, const char *make, const char *model);

// A small JPEG stream of `size` bytes (SOI, APP0, filler, EOI).
QByteArray TinyJpeg(int size, char fill = 'j');
// A JPEG that carries an EXIF segment with `tiff` in it.
QByteArray JpegWithExif(const QByteArray &tiff, int size);

Built Nef(bool bigEndian);
Built Nrw();
Built Cr2();
Built Orf();
Built Sr2();
Built Srf();
Built Arw(bool minoltaNote);
Built Pef();
Built Dng(bool bigEndian);
Built Erf();
Built Mef();
Built Mos();
Built Rw2();
Built KodakTiff();
Built KodakRaw(int variant);
Built Mrw();
// CRW and X3F with `rawBytes` of raw image data (files past 20 MiB for the
// tests of long finds).
Built Crw(int rawBytes = 2048);
Built X3f(int rawBytes = 64 * 48 * 2);
Built Raf();

// One of every kind above.
QList<Built> All();

} // namespace rawfiles
