#pragma once

#include <QString>

// The built-in types whose header records name two extensions ("TIFF, TIF",
// "ACD, W64"): the first is the name the type is shown and filed under, the
// second is taken as the same type wherever a file is typed by its name.
class TypeNames
{
public:
    // The name a type is shown and filed under: "TIFF, TIF" gives "TIFF";
    // any other type name is given back as it is.
    static QString Short(const QString &typeName);
    // The type a file extension names, in upper case: "tif" gives "TIFF",
    // "w64" gives "ACD", any other extension itself.
    static QString ForExtension(const QString &extension);
};
