/*
 * Names the 16-bit numbers that identify a directory entry, so that code compares an entry's tag
 * with a name instead of a literal. As plain quint16 constants they serve both as case labels and
 * as function arguments, and TiffTreeExtent uses them in both ways.
 */
#pragma once

#include <QtGlobal>

// TIFF, Exif and DNG tag numbers that the TIFF-structured recognisers read.
namespace TiffTag {
constexpr quint16 NewSubfileType = 0x00FE;
constexpr quint16 ImageWidth = 0x0100;
constexpr quint16 ImageLength = 0x0101;
constexpr quint16 Compression = 0x0103;
constexpr quint16 ImageDescription = 0x010E;
constexpr quint16 Make = 0x010F;
constexpr quint16 Model = 0x0110;
constexpr quint16 StripOffsets = 0x0111;
constexpr quint16 StripByteCounts = 0x0117;
constexpr quint16 XResolution = 0x011A;
constexpr quint16 DateTime = 0x0132;
constexpr quint16 TileOffsets = 0x0144;
constexpr quint16 TileByteCounts = 0x0145;
// The value can be a list of directory offsets, so it is read as an array, while TiffTreeExtent
// takes an Exif, GPS or interoperability entry's value as one offset.
constexpr quint16 SubIfds = 0x014A;
constexpr quint16 JpegOffset = 0x0201; // JPEGInterchangeFormat
constexpr quint16 JpegLength = 0x0202; // JPEGInterchangeFormatLength
constexpr quint16 Xmp = 0x02BC;
constexpr quint16 ExifIfd = 0x8769;
constexpr quint16 GpsIfd = 0x8825;
constexpr quint16 DateTimeOriginal = 0x9003;
constexpr quint16 MakerNote = 0x927C;
constexpr quint16 PixelXDimension = 0xA002;
constexpr quint16 PixelYDimension = 0xA003;
constexpr quint16 InteropIfd = 0xA005;
constexpr quint16 DngVersion = 0xC612;
constexpr quint16 LinearizationTable = 0xC618;
constexpr quint16 BlackLevel = 0xC61A;
constexpr quint16 DefaultCropSize = 0xC620;
constexpr quint16 DngPrivateData = 0xC634;
} // namespace TiffTag
