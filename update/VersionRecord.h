#pragma once

#include "update/OfferedUpdate.h"

#include <QString>

// The version record: the small store (organisation "apple", application
// "DravineQuindlemarchPhotoforMac.db") that holds the version last installed
// through an update, or the built-in one until then, under "VInfoType",
// "VNo" and "VUpdate".
class VersionRecord
{
public:
    // Where the store's file lies (it may not exist yet).
    static QString StorePath();
    static bool Exists();
    // The first-start record: "VInfoType" = typeText, "VNo" = the built-in
    // version; "VUpdate" is not written.
    static void WriteInitial(const QString &typeText);
    // "VNo", empty when absent.
    static QString KnownVersion();
    // True when "VNo" is not empty and the line contains it.
    static bool IsOfferedVersionKnown(const QString &line);
    // Replaces the record with the installed offer.
    static bool Store(const OfferedUpdate &offer);
};
