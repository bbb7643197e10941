/*
 * Turns a type id into a picture from the program's resources. HeaderListPicture searches a table
 * of id ranges, PicturePath replaces the result for a few ids in the file-type selection and adds
 * the resource prefix, and Icon loads that path or the generic picture if the resource is absent.
 * Nothing is cached or shared, so each call stands alone.
 */
#include "app/settings/FileTypeIcons.h"

#include <QFile>

namespace {

constexpr const char *Generic = "img_FileInfo.png";

// A range of ids with one picture; both ends belong to it, so a single id has first equal to last.
struct Row
{
    int first;
    int last;
    const char *picture;
};

// Built-in ids to pictures, for the header table of the preferences.
constexpr Row Pictures[] = {
    {0, 1, "nikon_logo.png"},    {2, 3, "Canon_logo.png"},    {4, 4, "Olympus_logo.png"},
    {5, 6, "sony_logo.png"},     {57, 57, "sony_logo.png"},   {7, 10, "Kodak-Logo.png"},
    {11, 11, "fuji_logo.png"},   {12, 12, "Minolta_Logo.png"}, {13, 13, "pentax_logo.png"},
    {14, 14, "Sigma.png"},       {15, 15, "ERF.png"},         {16, 16, "Jpg.png"},
    {17, 18, "Tif.png"},         {19, 19, "Bmp.png"},         {20, 20, "Gif.png"},
    {21, 21, "Png_Logo.png"},    {22, 22, "WAV.png"},         {23, 24, "mp3.png"},
    {62, 63, "mp3.png"},         {102, 102, "mp3.png"},       {105, 106, "mp3.png"},
    {25, 25, "AIFF.png"},        {104, 104, "AIFF.png"},      {26, 26, "RPS.png"},
    {27, 27, "MIDI.png"},        {28, 28, "M4A.png"},         {29, 29, "AU.png"},
    {30, 30, "OGG.png"},         {31, 31, "WMA.png"},         {32, 32, "avi.png"},
    {33, 33, "WMV.png"},         {34, 35, "mp4.png"},         {36, 36, "3gp.png"},
    {37, 45, Generic},           {46, 46, "mov.png"},         {47, 48, "mpeg.png"},
    {49, 50, "DNG.png"},         {51, 51, "RAW.png"},         {52, 52, "mamiya.png"},
    {56, 56, "mamiya.png"},      {65, 65, "mamiya.png"},      {100, 100, "mamiya.png"},
    {53, 54, "PSD.png"},         {55, 55, "INDD.png"},        {58, 58, "DV.png"},
    {59, 59, "RM.png"},          {60, 60, "3g2.png"},         {61, 61, "divx.png"},
    {70, 70, "divx.png"},        {64, 64, "ra-89.png"},       {66, 66, "psp.png"},
    {67, 67, "mkv.png"},         {68, 68, "mts.png"},         {69, 69, "pct-73.png"},
    {71, 71, "ogm-1365.png"},    {72, 72, "moi.png"},         {73, 73, "vob.png"},
    {74, 74, "img_acd.png"},     {75, 75, "img_ajp.png"},     {76, 76, "img_amr.png"},
    {77, 77, "img_at3.png"},     {78, 78, "img_caff.png"},    {79, 79, "img_djvu.png"},
    {80, 80, "img_dss.png"},     {81, 81, "img_f4v.png"},     {82, 82, "img_iff.png"},
    {83, 83, "MQV_File.png"},    {84, 85, "PGM.png"},         {101, 101, "PGM.png"},
    {86, 87, "img_svi.png"},     {88, 89, "tga.png"},         {90, 91, "vid.png"},
    {92, 93, "img_tod.png"},     {94, 94, "img_m4r.png"},     {95, 95, "hdmov.png"},
    {96, 97, "nra.png"},         {98, 99, "snd.png"},         {103, 103, "snd.png"},
    {107, 107, "img_MXF.png"},   {108, 109, "img_Eps.png"},
};

// Takes the first range that holds the id, so ranges must not overlap, though their order is
// otherwise free. Id 24 falls into {23, 24} and gives mp3.png; id 110 is in no range and gives the
// generic picture.
QString HeaderListPicture(uint id)
{
    for (const Row &r : Pictures)
        if (int(id) >= r.first && int(id) <= r.last)
            return QString::fromLatin1(r.picture);
    return QString::fromLatin1(Generic);
}

} // namespace

QString FileTypeIcons::PicturePath(uint typeId, Table table)
{
    // The header table's picture is the starting point for both tables; an id without an exception
    // below looks the same in both.
    QString picture = HeaderListPicture(typeId);
    if (table == Table::FileTypeSelection) {
        // The selection lists ids 37 to 46 as the one row of id 37.
        if (typeId == 37)
            picture = QStringLiteral("mov.png");
        else if (typeId == 46)
            picture = QString::fromLatin1(Generic);
        else if (typeId == 94)
            picture = QStringLiteral("img_M4Ricon.png");
    }
    return QStringLiteral(":/images/") + picture;
}

QIcon FileTypeIcons::Icon(uint typeId, Table table)
{
    QString path = PicturePath(typeId, table);
    // PicturePath does not check that the resource exists, so a name in the table without a
    // built-in picture is caught here.
    if (!QFile::exists(path))
        path = QStringLiteral(":/images/") + QString::fromLatin1(Generic);
    QIcon icon;
    // One file is registered for the normal, off state; QIcon derives the other modes, such as
    // disabled, from it.
    icon.addFile(path, QSize(48, 48), QIcon::Normal, QIcon::Off);
    return icon;
}
