#pragma once

// The test images that tests/fixtures/build_*.sh make with real tools before
// the tests run, and readers for the .tsv manifests that say what each holds.
// Every manifest is tab-separated UTF-8 with a header row of column names; the
// readers look columns up by name, so a builder may add columns freely. A
// manifest that cannot be read or lacks a column fails the running test and
// gives an empty list.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// PHOTO_FIXTURE_DIR + "/" + name, e.g. fixturePath("fat32.img").
QString fixturePath(const QString &name);

// The whole of a fixture file (fails the running test when it cannot be read).
QByteArray fixtureBytes(const QString &name);

// A manifest as text: its column names and one map of column -> value per row.
struct FixtureManifest {
    QStringList columns;
    QVector<QHash<QString, QString>> rows;
    QString error; // empty when the file was read
};

// Reads fixturePath(name) as a manifest. Does not fail the test by itself.
FixtureManifest readFixtureManifest(const QString &name);

// media/manifest.tsv: the small real media files under media/.
struct FixtureMedia {
    QString name;    // file name under media/, e.g. "photo_exif.jpg"
    qint64 size = 0; // bytes
    QString type;    // jpeg png gif bmp tiff-le tiff-be mp3 wav aiff ogg mp4 mov avi text
    QDateTime mtime; // UTC, as the file's modification time and as FAT/NTFS copies keep it
    int width = 0;   // pixels; 0 for audio and text
    int height = 0;
};
QVector<FixtureMedia> fixtureMedia();

// raw_media.tsv and raw_damaged.tsv: what lies where in a raw image.
struct FixturePlacement {
    qint64 offset = 0; // bytes from the start of the image, a multiple of 512
    qint64 size = 0;   // bytes placed there
    QString source;    // media file name, or "magic:<type>" for magic bytes + garbage
    QString type;      // media type (raw_media.tsv only)
    QString kind;      // raw_damaged.tsv: intact, truncated, garbage, corrupt
    QString note;      // raw_damaged.tsv: what was done
};
QVector<FixturePlacement> fixturePlacements(const QString &manifestName);

// fat12.tsv, fat16.tsv, fat32.tsv, ntfs.tsv and <disk>_p<N>.tsv: the files and
// folders written into a volume.
struct FixtureVolumeEntry {
    QString path;       // "/DCIM/100CAMERA/IMG_0001.JPG" as written (long name)
    qint64 size = 0;    // bytes; 0 for folders
    bool deleted = false;
    bool isFolder = false;
    QString source;     // media file name, "-" for folders
    QDateTime mtime;    // UTC
    qint64 record = -1; // NTFS MFT record number; -1 on FAT
    QString names;      // NTFS name form: posix, win32+dos, win32-and-dos; empty on FAT
    QString note;       // fragmented, overwritten, in deleted folder, resident, or empty
};
QVector<FixtureVolumeEntry> fixtureVolumeEntries(const QString &manifestName);

// mbr_disk.tsv and gpt_disk.tsv: the partitions of a disk image.
struct FixturePartition {
    int index = 0;           // sfdisk/sgdisk partition number (MBR logicals from 5)
    qint64 start = 0;        // first sector (512 bytes)
    qint64 sectors = 0;
    QString type;            // MBR "0x0b"; GPT type GUID
    QString fs;              // fat32 fat16 ntfs exfat extended
    QString label;           // volume label, "-" for none
    qint64 tableSector = -1; // MBR/EBR sector holding the entry; -1 on GPT
    QString content;         // manifest of the files in it, "-" for none
    QString guid;            // GPT partition GUID, "-" on MBR
    QString name;            // GPT partition name, "-" on MBR
};
QVector<FixturePartition> fixturePartitions(const QString &manifestName);

// fat_volumes.tsv, exfat_volumes.tsv, ntfs_volumes.tsv: geometry of the bare
// volume images.
struct FixtureVolume {
    QString image; // e.g. "fat32.img"
    QString fs;    // fat12 fat16 fat32 exfat ntfs
    qint64 bytes = 0;
    int sectorBytes = 0;
    int clusterBytes = 0;
    QString label;
    QString serial; // hex as the volume keeps it (FAT/exFAT 8 digits, NTFS 16)
};
QVector<FixtureVolume> fixtureVolumes(const QString &manifestName);

// disks.tsv: the partitioned disk images.
struct FixtureDisk {
    QString image;  // mbr_disk.img, gpt_disk.img
    QString scheme; // mbr, gpt
    qint64 bytes = 0;
    qint64 sectors = 0;
    QString diskId; // MBR "0x0d15c0de"; GPT disk GUID
};
QVector<FixtureDisk> fixtureDisks();
