#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <QtGlobal>

// What a found entry looks like in the views: whether its name is that of an
// audio or video file, and the icon of its kind. Icons of file kinds are
// derived from the (sanitised) extension through the MIME database and the
// icon theme, falling back to our own pictures, and cached in
// IconCache(). Nothing here touches the file system. GUI thread only.
namespace KindIcons {

// Resource paths of the pictures the views use.
inline constexpr const char *AudioTrack = ":/images/audiotrack.png";
inline constexpr const char *FolderDeleted = ":/images/img_FolderDeleted.png";
inline constexpr const char *PhotoFolder = ":/images/img_PhotoFolder.png";
inline constexpr const char *AudioFolder = ":/images/img_AudioFolder.png";
inline constexpr const char *VideoFolder = ":/images/img_VideoFolder.png";
inline constexpr const char *Folder = ":/images/img_Folder.png";
inline constexpr const char *BigFolder = ":/images/img_BigFolder.png";
inline constexpr const char *FileDeleted = ":/images/img_FileInfoDeleted.png";
inline constexpr const char *File = ":/images/img_File.png";
inline constexpr const char *KindPhoto = ":/images/img_KindPhoto.png";
inline constexpr const char *KindAudio = ":/images/img_KindAudio.png";
inline constexpr const char *KindVideo = ":/images/img_KindVideo.png";
inline constexpr const char *AudioVideoSlide = ":/images/img_m4r.png";
inline constexpr const char *ClickToPreview = ":/images/img_ClickToPreview.png";
inline constexpr const char *NoPreview = ":/images/NoPreview.png";

// True when the upper-cased name contains one of the audio or video keys
// (".WAV", ".MP3" ... ".HDMOV") anywhere; ".RA" not with ".RAF" or ".RAW" in
// the name, ".IFF" not with ".TIFF".
bool IsAudioOrVideoName(const QString &name);

// The icon of an entry by its name, flags (0x10 folder, 0x20 file, 0x40/0x80
// audio track), deleted flag and category (1 photo, 2 audio, 3 video); a null
// icon when no rule applies.
QIcon GetKindIcon(const QString &name, quint8 flags, quint8 deleted, quint8 category);

// The icons made so far, by CacheKey (also: IconCache, IconHash).
QHash<QString, QIcon> &IconCache();
// True when IconCache() holds a non-null icon under key.
bool HasCachedIcon(const QString &key);

// The cache key of a name with a full stop: "1." and its sanitised extension
// (the text after the last full stop, without control characters, "/" or
// "\", at most 16 characters). Case is kept: 1.JPG and 1.jpg are two keys.
QString CacheKey(const QString &name);

// A picture of ours as an icon (one file at no particular size).
QIcon Picture(const char *path);

} // namespace KindIcons
