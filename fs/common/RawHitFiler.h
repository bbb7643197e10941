#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <vector>

class FsVolumeReader;

// One find of a reader's signature sweep, handed to the filing step.
struct RAWHIT
{
    QString TypeName;          // shortened type name ("JPEG")
    quint64 Location = 0;      // device sector (sector sweep) or cluster (free-cluster sweep)
    quint64 Size = 0;
    quint64 Preview1Offset = 0;
    quint64 Preview2Offset = 0;
    quint32 Preview1Length = 0;
    quint32 Preview2Length = 0;
    QByteArray DateText;       // capture date text; empty when the recogniser gave none
    // The volume's end cut it (DamageMarks::Doubted), or DamageMarks::None.
    quint8 Damaged = 0;
};

// Files the finds of the signature sweeps under a folder "Raw Files" below
// the volume's root, one folder per type; a folder takes its first file and
// 2499 more, the next of the type goes to "<type>1", "<type>2", ...
class RawHitFiler
{
public:
    static constexpr quint16 FolderExtraFiles = 2499;

    explicit RawHitFiler(FsVolumeReader &reader);

    // Forgets the type folders and "Raw Files" (a new scan).
    void Clear();
    // A sweep begins: "Raw Files" is made again at its first find.
    void BeginSweep() { m_rawFilesMade = false; }

    // Files one find. Its name: the recogniser's name for it, else the
    // metadata text, else its location, then "." and the type name.
    void AddRawFileEntry(const RAWHIT &hit, const QString &recogniserName, const QString &metadataText);

    qint64 RawFilesFolderId() const { return m_rawFilesId; }

private:
    struct TypeFolder
    {
        QString Name;
        qint64 ParentId = 0;
        qint64 FolderId = 0;
        quint16 FileCount = 0;
    };
    qint64 FolderFor(const QString &typeName);
    void MakeRawFilesFolder();
    qint64 MakeTypeFolder(const QString &typeName, int number);
    static QString HitName(const RAWHIT &hit, const QString &recogniserName, const QString &metadataText);

    FsVolumeReader &m_reader;
    std::vector<TypeFolder> m_folders;
    QHash<QString, int> m_lastFolder;   // type name -> its newest folder
    QHash<QString, int> m_folderCount;  // type name -> folders made for it
    bool m_rawFilesMade = false;
    qint64 m_rawFilesId = 0;
};
