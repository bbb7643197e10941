#pragma once

#include "formats/USERHEADER.h"
#include "scan/SignatureIndex.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// Whether the first bytes of a file's data look like a file of the type its
// name's extension names, by the signatures of the scan header list: the
// walks test a deleted file's candidate first clusters with it. Every enabled
// record counts, sized by a recogniser or not; the two-name types ("TIFF,
// TIF" and the like) answer to both of their extensions.
class TypeSignatureProbe
{
public:
    TypeSignatureProbe() = default;
    explicit TypeSignatureProbe(const QList<USERHEADER> &scanList);

    // Whether an enabled record of the extension's type has a signature.
    bool Knows(const QString &extension) const;
    // Whether unit (512 bytes or more) carries the signature of a record of
    // the extension's type.
    bool Fits(const QString &extension, const unsigned char *unit) const;

    // The upper-case 8-bit key of a type name or an extension: "JPG" and
    // "JPEG, JPG" give "JPEG", "W64" and "ACD, W64" give "ACD".
    static QByteArray TypeKey(const QString &typeNameOrExtension);

private:
    SignatureIndex m_index;
    std::vector<QByteArray> m_keys; // per record of the index
};
