#pragma once

#include "results/model/EntryIdTable.h"

#include <QHash>
#include <QString>

// The file-list names of the result model by entry id (FileNameHash), read
// like the hash it replaces: insert replaces an id's name, value() gives it.
// A find's name is its holder's own name: then the id's slot of the shared
// EntryIdTable only notes that (no copy, no node); any other name is kept in
// a small hash. A name filed as a holder's own goes when ItemHash drops the
// holder.
class NameIndex
{
public:
    explicit NameIndex(EntryIdTable &table) : m_table(table) {}
    NameIndex(const NameIndex &) = delete;
    NameIndex &operator=(const NameIndex &) = delete;

    void insert(qint64 id, const QString &name);
    QString value(qint64 id, const QString &fallback = QString()) const;
    bool contains(qint64 id) const;
    qsizetype size() const { return m_table.Count(EntryIdTable::NameIsItems) + m_own.size(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    void clear();
    // Drops the id's name; the number dropped (0 or 1).
    qsizetype remove(qint64 id);

private:
    // The slot of id when its name is its holder's own, else -1.
    qsizetype HolderNamed(qint64 id) const;

    EntryIdTable &m_table;
    QHash<qint64, QString> m_own; // names that are not their holder's
};
