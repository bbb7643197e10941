/*
 * Turns tab-separated manifests into typed records for the tests. Data goes from
 * readFixtureManifest, which yields plain text maps and an error string, through ManifestFields,
 * which converts single fields and turns errors into test failures, to readRows, which runs one
 * small fill function per row. The public readers differ only in the manifest they name and the
 * fields they copy. A shared ok flag links the steps: once it is false, the whole result is
 * dropped, so a test gets complete data or an empty list.
 */
#include "Fixtures.h"

#include <QFile>

#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

// PHOTO_FIXTURE_DIR must be a string literal, because it is joined with the slash at compile time.
QString fixturePath(const QString &name)
{
    return QStringLiteral(PHOTO_FIXTURE_DIR "/") + name;
}

QByteArray fixtureBytes(const QString &name)
{
    QFile f(fixturePath(name));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read fixture " << f.fileName().toStdString() << ": "
                      << f.errorString().toStdString();
        // ADD_FAILURE does not stop the test, so the caller goes on with an empty array. A fixture
        // that is really empty gives the same array without a failure.
        return {};
    }
    return f.readAll();
}

FixtureManifest readFixtureManifest(const QString &name)
{
    FixtureManifest m;
    QFile f(fixturePath(name));
    if (!f.open(QIODevice::ReadOnly)) {
        m.error = QStringLiteral("cannot open %1: %2").arg(f.fileName(), f.errorString());
        return m;
    }
    const QString text = QString::fromUtf8(f.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a newline splits into one extra empty piece: "a\nb\n" gives "a", "b" and "".
    // Only trailing empty lines go; one in the middle stays and counts as a row with a single
    // field.
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        m.error = QStringLiteral("%1 is empty").arg(name);
        return m;
    }
    m.columns = lines.takeFirst().split(QLatin1Char('\t'));
    for (int n = 0; n < lines.size(); ++n) {
        const QStringList fields = lines.at(n).split(QLatin1Char('\t'));
        if (fields.size() != m.columns.size()) {
            m.error = QStringLiteral("%1 line %2 has %3 fields, the header %4")
                          .arg(name)
                          .arg(n + 2)
                          .arg(fields.size())
                          .arg(m.columns.size());
            // Rows read before the bad one are dropped too, so a manifest with an error never
            // carries part of its data.
            m.rows.clear();
            return m;
        }
        QHash<QString, QString> row;
        // If the header repeats a column name, the later field replaces the earlier one in the
        // map.
        for (int c = 0; c < fields.size(); ++c)
            row.insert(m.columns.at(c), fields.at(c));
        m.rows.append(row);
    }
    return m;
}

namespace {

// Typed access to the rows of one manifest. The first problem (missing file,
// column or malformed number) fails the running test; the typed reader then
// returns an empty list.
class ManifestFields
{
public:
    explicit ManifestFields(const QString &name)
        : m_name(name), m_manifest(readFixtureManifest(name))
    {
        // The members, m_ok included, are initialised before this body runs, so the false that
        // fail() stores is not overwritten.
        if (!m_manifest.error.isEmpty())
            fail(m_manifest.error);
    }

    bool ok() const { return m_ok; }
    const QVector<QHash<QString, QString>> &rows() const { return m_manifest.rows; }

    // A missing column is reported here and gives an empty string, which the typed readers below
    // then receive as their value.
    QString text(const QHash<QString, QString> &row, const QString &column)
    {
        const auto it = row.constFind(column);
        if (it == row.constEnd()) {
            fail(QStringLiteral("%1 has no column \"%2\"").arg(m_name, column));
            return {};
        }
        return *it;
    }

    qint64 number(const QHash<QString, QString> &row, const QString &column)
    {
        const QString value = text(row, column);
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        // An empty string from a missing column is no number either; testing m_ok avoids a second
        // report for the same cause. The value returned after a failed conversion is 0.
        if (!ok && m_ok)
            fail(QStringLiteral("%1: \"%2\" in column %3 is not a number").arg(m_name, value, column));
        return n;
    }

    // A number, or `absent` when the field is "-" or empty.
    qint64 optionalNumber(const QHash<QString, QString> &row, const QString &column, qint64 absent)
    {
        const QString value = text(row, column);
        if (value.isEmpty() || value == QLatin1String("-"))
            return absent;
        return number(row, column);
    }

    // Matching is exact and case-sensitive: "Yes" or "1" fails the test and reads as false.
    bool yesNo(const QHash<QString, QString> &row, const QString &column)
    {
        const QString value = text(row, column);
        if (value != QLatin1String("yes") && value != QLatin1String("no") && m_ok)
            fail(QStringLiteral("%1: \"%2\" in column %3 is not yes/no").arg(m_name, value, column));
        return value == QLatin1String("yes");
    }

    QDateTime time(const QHash<QString, QString> &row, const QString &column)
    {
        const QString value = text(row, column);
        const QDateTime t = QDateTime::fromString(value, Qt::ISODate);
        if (!t.isValid() && m_ok)
            fail(QStringLiteral("%1: \"%2\" in column %3 is not a time").arg(m_name, value, column));
        // Gives all times one form for comparison: 12:00:00+02:00 becomes 10:00:00 UTC. ISO text
        // without a zone is taken as local time first.
        return t.toUTC();
    }

private:
    void fail(const QString &why)
    {
        m_ok = false;
        ADD_FAILURE() << "fixture manifest: " << why.toStdString();
    }

    QString m_name;
    FixtureManifest m_manifest;
    bool m_ok = true;
};

// T has to be named by the caller, as it appears only in the return type; Fill is deduced from the
// lambda.
template<typename T, typename Fill>
QVector<T> readRows(const QString &name, Fill fill)
{
    ManifestFields fields(name);
    QVector<T> out;
    for (const auto &row : fields.rows()) {
        if (!fields.ok())
            break;
        out.append(fill(fields, row));
    }
    // A row whose fill failed has already been appended, and after the last row the loop makes no
    // further check, so this test is what keeps it from the caller.
    return fields.ok() ? out : QVector<T>();
}

} // namespace

QVector<FixtureMedia> fixtureMedia()
{
    return readRows<FixtureMedia>(QStringLiteral("media/manifest.tsv"), [](ManifestFields &f, const auto &row) {
        FixtureMedia m;
        m.name = f.text(row, QStringLiteral("name"));
        m.size = f.number(row, QStringLiteral("size"));
        m.type = f.text(row, QStringLiteral("type"));
        m.mtime = f.time(row, QStringLiteral("mtime"));
        // Both dimensions go through number(), so media without a picture must say 0; an empty
        // field or "-" would fail the test.
        m.width = int(f.number(row, QStringLiteral("width")));
        m.height = int(f.number(row, QStringLiteral("height")));
        return m;
    });
}

QVector<FixturePlacement> fixturePlacements(const QString &manifestName)
{
    return readRows<FixturePlacement>(manifestName, [](ManifestFields &f, const auto &row) {
        FixturePlacement p;
        p.offset = f.number(row, QStringLiteral("offset"));
        p.size = f.number(row, QStringLiteral("size"));
        p.source = f.text(row, QStringLiteral("source"));
        // Read straight from the map, these columns may be missing without failing the test. The
        // default "intact" applies only when the kind column is absent; an empty field stays
        // empty.
        p.type = row.value(QStringLiteral("type"));
        p.kind = row.value(QStringLiteral("kind"), QStringLiteral("intact"));
        p.note = row.value(QStringLiteral("note"));
        return p;
    });
}

QVector<FixtureVolumeEntry> fixtureVolumeEntries(const QString &manifestName)
{
    return readRows<FixtureVolumeEntry>(manifestName, [](ManifestFields &f, const auto &row) {
        FixtureVolumeEntry e;
        e.path = f.text(row, QStringLiteral("path"));
        e.size = f.number(row, QStringLiteral("size"));
        e.deleted = f.yesNo(row, QStringLiteral("deleted"));
        // Any kind other than "dir" counts as a file, with no complaint about unknown words.
        e.isFolder = f.text(row, QStringLiteral("kind")) == QLatin1String("dir");
        e.source = f.text(row, QStringLiteral("source"));
        e.mtime = f.time(row, QStringLiteral("mtime"));
        // Without this check a manifest lacking the column would fail in text(). The record then
        // keeps its initial -1, the same value that "-" or an empty field gives.
        if (row.contains(QStringLiteral("record")))
            e.record = f.optionalNumber(row, QStringLiteral("record"), -1);
        e.names = row.value(QStringLiteral("names"));
        e.note = f.text(row, QStringLiteral("note"));
        return e;
    });
}

QVector<FixturePartition> fixturePartitions(const QString &manifestName)
{
    return readRows<FixturePartition>(manifestName, [](ManifestFields &f, const auto &row) {
        FixturePartition p;
        p.index = int(f.number(row, QStringLiteral("index")));
        p.start = f.number(row, QStringLiteral("start"));
        p.sectors = f.number(row, QStringLiteral("sectors"));
        p.type = f.text(row, QStringLiteral("type"));
        p.fs = f.text(row, QStringLiteral("fs"));
        p.label = f.text(row, QStringLiteral("label"));
        // The column itself is required here; only its field may be "-" or empty, which gives -1.
        p.tableSector = f.optionalNumber(row, QStringLiteral("table_sector"), -1);
        p.content = f.text(row, QStringLiteral("content"));
        p.guid = f.text(row, QStringLiteral("guid"));
        p.name = f.text(row, QStringLiteral("name"));
        return p;
    });
}

QVector<FixtureVolume> fixtureVolumes(const QString &manifestName)
{
    return readRows<FixtureVolume>(manifestName, [](ManifestFields &f, const auto &row) {
        FixtureVolume v;
        v.image = f.text(row, QStringLiteral("image"));
        v.fs = f.text(row, QStringLiteral("fs"));
        v.bytes = f.number(row, QStringLiteral("bytes"));
        v.sectorBytes = int(f.number(row, QStringLiteral("sector_bytes")));
        v.clusterBytes = int(f.number(row, QStringLiteral("cluster_bytes")));
        v.label = f.text(row, QStringLiteral("label"));
        // Kept as text, so leading zeros survive and comparisons are by string.
        v.serial = f.text(row, QStringLiteral("serial"));
        return v;
    });
}

QVector<FixtureDisk> fixtureDisks()
{
    return readRows<FixtureDisk>(QStringLiteral("disks.tsv"), [](ManifestFields &f, const auto &row) {
        FixtureDisk d;
        d.image = f.text(row, QStringLiteral("image"));
        d.scheme = f.text(row, QStringLiteral("scheme"));
        d.bytes = f.number(row, QStringLiteral("bytes"));
        d.sectors = f.number(row, QStringLiteral("sectors"));
        // Stays text because the schemes write their identifiers in different forms.
        d.diskId = f.text(row, QStringLiteral("disk_id"));
        return d;
    });
}
