#pragma once

#include "formats/USERHEADER.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// Rules for the entries of a user-defined file type, shared by the hand-made
// and the sample-based forms: the signature text, the size and the
// duplicate-extension test.
class UserHeaderInput
{
public:
    static constexpr qint64 MaxSizeKb = 2097152; // 2048 MB
    static constexpr int MaxSignatureBytes = 8;

    // "01 ff 0c": groups of two hex digits separated by single blanks, one
    // blank after the last group allowed, at most eight groups.
    static bool CheckSignatureText(const QString &text);
    // The bytes of a text that passed the check.
    static QByteArray SignatureBytes(const QString &text);

    // The number read as a decimal (0 when it is not one), times 1024 for
    // megabytes; compared whole, never wrapped.
    static qint64 SizeKb(const QString &number, bool megabytes);
    static bool SizeInRange(qint64 kb) { return kb >= 1 && kb <= MaxSizeKb; }

    // Whether a record of the list has this type name (ignoring case).
    static bool TypeNameListed(const QList<std::shared_ptr<USERHEADER>> &list, const QString &typeName);

    // The group code of the group box's index (photos, audio, video).
    static HeaderGroup GroupOfIndex(int index);
};
