#pragma once

#include "platform/DiskToolAnswers.h"

#include <QHash>
#include <QMutex>

// Tool answers set by a test, by question. Unset answers are empty, as from
// a tool that printed nothing. Every question asked is recorded (the loads
// ask from a thread per disk: read Asked once they are over, or AskedSoFar).
class FakeDiskToolAnswers : public DiskToolAnswers
{
public:
    QHash<QString, QStringList> Info;        // by identifier ("/" for the root)
    QHash<QString, QStringList> Lists;       // by disk name
    QHash<QString, QStringList> AppleMaps;   // by device path
    QHash<QString, QStringList> GptTables;   // by disk name
    QHash<QString, QStringList> MbrTables;   // by device path
    QStringList CoreStorage, Apfs, Models, Serials, Version, Protection;
    QStringList Asked;
    QStringList AskedSoFar() const
    {
        QMutexLocker lock(&m_askMutex);
        return Asked;
    }

    // Splits a text into answer lines.
    static QStringList Lines(const QString &text);

    QStringList DiskInfo(const QString &id) override { return Ask(QStringLiteral("info ") + id, Info.value(id)); }
    QStringList DiskList(const QString &disk) override { return Ask(QStringLiteral("list ") + disk, Lists.value(disk)); }
    QStringList CoreStorageList() override { return Ask(QStringLiteral("cs list"), CoreStorage); }
    QStringList ApfsList() override { return Ask(QStringLiteral("apfs list"), Apfs); }
    QStringList RegistryModelLines() override { return Ask(QStringLiteral("models"), Models); }
    QStringList RegistrySerialLines() override { return Ask(QStringLiteral("serials"), Serials); }
    QStringList SystemVersion() override { return Ask(QStringLiteral("version"), Version); }
    QStringList IntegrityProtectionStatus() override { return Ask(QStringLiteral("protection"), Protection); }
    QStringList ApplePartitionListing(const QString &path) override
    {
        return Ask(QStringLiteral("apple ") + path, AppleMaps.value(path));
    }
    QStringList GptListing(const QString &disk) override { return Ask(QStringLiteral("gpt ") + disk, GptTables.value(disk)); }
    QStringList MbrListing(const QString &path) override { return Ask(QStringLiteral("mbr ") + path, MbrTables.value(path)); }

private:
    QStringList Ask(const QString &question, const QStringList &answer)
    {
        QMutexLocker lock(&m_askMutex);
        Asked.append(question);
        return answer;
    }

    mutable QMutex m_askMutex;
};
