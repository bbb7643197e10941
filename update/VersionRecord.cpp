/*
 * Reads and rewrites one small settings store in the user's scope, opened anew by the calls that
 * need it, so no settings object lives between calls. A first start records the built-in version
 * and an installed update replaces that record. The version read back serves to recognise an offer
 * that is already known.
 */
#include "update/VersionRecord.h"

#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace {

std::unique_ptr<QSettings> OpenRecord()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("apple"),
                                       QStringLiteral("DravineQuindlemarchPhotoforMac.db"));
}

} // namespace

QString VersionRecord::StorePath()
{
    return OpenRecord()->fileName();
}

bool VersionRecord::Exists()
{
    return QFileInfo::exists(StorePath());
}

void VersionRecord::WriteInitial(const QString &typeText)
{
    const auto record = OpenRecord();
    record->setValue(QStringLiteral("VInfoType"), typeText);
    record->setValue(QStringLiteral("VNo"), VersionRule::BuiltInVersion());
    record->sync();
}

QString VersionRecord::KnownVersion()
{
    return OpenRecord()->value(QStringLiteral("VNo")).toString();
}

bool VersionRecord::IsOfferedVersionKnown(const QString &line)
{
    const QString known = KnownVersion();
    // QString::contains() is true for an empty string, so without the first test a missing record
    // would make any line count as known.
    return !known.isEmpty() && line.contains(known);
}

bool VersionRecord::Store(const OfferedUpdate &offer)
{
    const auto record = OpenRecord();
    // Clearing first keeps keys of the earlier record from surviving beside the three written
    // below.
    record->clear();
    record->setValue(QStringLiteral("VInfoType"), offer.InfoType);
    record->setValue(QStringLiteral("VNo"), offer.VersionText);
    record->setValue(QStringLiteral("VUpdate"), offer.UpdateText);
    record->sync();
    // Asked after sync(), since a failed write shows in the status once the data has gone to disk.
    return record->status() == QSettings::NoError;
}
