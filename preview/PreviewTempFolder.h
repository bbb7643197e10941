#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <atomic>

class DestinationFs;

// The private folder of one run that receives every copy of a find made for
// a preview: made fresh (mode 0700) inside a parent folder and removed with
// this object. Copies are created through the destination layer: exclusively,
// never through a link, under names that pass the one name sanitiser and
// carry a running number, so two threads copying at once never meet on a
// name. Thread-safe.
class PreviewTempFolder
{
public:
    // parent: where the folder is made (the program's work folder; the
    // system's temporary folder when empty). fs: the destination layer that
    // creates and removes the copies.
    PreviewTempFolder(DestinationFs &fs, const QString &parent = QString());
    ~PreviewTempFolder();
    PreviewTempFolder(const PreviewTempFolder &) = delete;
    PreviewTempFolder &operator=(const PreviewTempFolder &) = delete;

    // False when the folder could not be made; every copy then fails.
    bool IsValid() const { return m_handle >= 0; }
    QString Path() const { return m_dir.path(); }
    // The full path of a name in the folder.
    QString PathOf(const QString &name) const;

    // A name no copy of this run has taken: the next running number, then
    // name, lower-cased unless asked not to, and sanitised ("7img_1.mov"
    // for "IMG_1.MOV").
    QString UniqueName(const QString &name, bool lowerCase = true);
    // Creates name in the folder as a new file; a taken name (also a planted
    // link) is refused. Returns the file handle of the destination layer or -1.
    int CreateFile(const QString &name);
    // Removes a copy (never a folder, never through a link). A full path of
    // this folder is accepted too; anything else is left alone.
    void Remove(const QString &nameOrPath);

    DestinationFs &Fs() { return m_fs; }
    // The destination layer's handle of the folder itself.
    int Handle() const { return m_handle; }

private:
    DestinationFs &m_fs;
    QTemporaryDir m_dir;
    int m_handle = -1;
    std::atomic<quint64> m_counter{0};
};
