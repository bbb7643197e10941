#pragma once

#include "formats/USERHEADER.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

// File type and group of a found file, decided by its name's extension alone:
// a fixed table of known types, the user-defined header types, and type ids
// issued on the fly for unknown extensions. Works on the containers it is
// given (the result model's ExtraTypeHash and TypeIdList, the master header
// list); the caller serialises access.
class FileTypeClassifier
{
public:
    FileTypeClassifier(QHash<QString, qint64> &extraTypes, const QList<quint32> &seenTypes,
                       const QList<std::shared_ptr<USERHEADER>> &headers);

    // Starts a scan's numbering of issued ids. Issued ids count down from below
    // 2147471000; the counter never climbs back over an id that ExtraTypeHash
    // still holds, so two extensions never share an id across scans.
    void RestartIssuedIds();
    qint64 NextExtraTypeId() const { return m_nextExtraTypeId; }

    // Type id of a name: built-in 2147481000 + n (NRW 2147500000), 2147481094
    // without a '.', else an issued id (the same for the same extension).
    qint64 GetFileTypeId(const QString &name);
    // List group of a name: 2147481801 photo, 2147481802 audio, 2147481803
    // video; 0 without a '.'. Unknown extensions count as photo unless a
    // user-defined header of that type name says audio or video.
    qint64 GetFileGroupId(const QString &name) const;
    // Display name of a type id ("JPEG", "NO EXTENSION FILES", "OTHER FILES", ...).
    QString GetExtensionName(qint64 typeId) const;
    bool IsTypeSeen(quint32 typeId) const { return m_seenTypes.contains(typeId); }

    // Extension tests of the result model (no trimming; no '.' gives false / 0).
    static qint64 GetScanPreviewGroup(const QString &name); // 2147481801 for BMP, PNG, JPEG, JPG
    static bool IsPreviewPhotoType(const QString &name);    // photos re-parsed for previews
    static bool IsJpegFile(const QString &name);
    // A type name of the built-in signature table (resources/HeaderTable.txt:
    // "JPEG", "JPG", "MOV", "CR2", ...): a file of that name begins with its
    // format's signature.
    static bool IsSignatureTypeName(const QString &name);
    // A camera RAW type (NEF, CR2, DNG, ...): may carry an embedded picture.
    static bool IsCameraRawName(const QString &name);
    // A built-in type of the photo group (JPEG, PGM, TGA, PSD, ...).
    static bool IsPhotoTypeName(const QString &name);

    // The upper-case text after the last '.', or a null string without one.
    static QString Extension(const QString &name);

private:
    QHash<QString, qint64> &m_extraTypes;
    const QList<quint32> &m_seenTypes;
    const QList<std::shared_ptr<USERHEADER>> &m_headers;
    qint64 m_nextExtraTypeId;
};
