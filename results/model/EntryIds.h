#pragma once

#include <QtGlobal>

// Fixed ids of the result model. Every other id is assigned by the producer of
// the entry: the readers, the signature scans or the scan-information loader.
namespace EntryIds {

// Roots of a scan and the parent ids they are filed under.
constexpr qint64 FatRoot = 1;
constexpr qint64 FatRootParent = 0;
constexpr qint64 NtfsRoot = 5;
constexpr qint64 NtfsRootParent = 0;
constexpr qint64 ExFatRoot = 0;
constexpr qint64 ExFatRootParent = -1;
constexpr qint64 SignatureRoot = 2;          // signature scan and HFS+ scan
constexpr qint64 SignatureRootParent = 0;

// Group folders of a signature scan ("Photos", "Audio", "Video"), under SignatureRoot.
constexpr qint64 PhotoGroupFolder = 2147481800;
constexpr qint64 AudioGroupFolder = 2147481798;
constexpr qint64 VideoGroupFolder = 2147481799;

// First id of a per-type folder of the raw scan.
constexpr quint32 FirstRawFolderId = 6;

// Groups of the file list by type (not entries).
constexpr qint64 PhotoListGroup = 2147481801;
constexpr qint64 AudioListGroup = 2147481802;
constexpr qint64 VideoListGroup = 2147481803;

// File types of the file list by type.
constexpr qint64 FirstBuiltInType = 2147481000;
constexpr qint64 NoExtensionType = 2147481094;
constexpr qint64 SingleType = 2147500000;
constexpr qint64 IssuedTypeCeiling = 2147471000; // issued ids count down from below this

} // namespace EntryIds
