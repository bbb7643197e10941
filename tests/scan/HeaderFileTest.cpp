/*
 * Checks how signature rows travel from the text table through the binary record file into the two
 * lists of a ResultStore. Rows are built in memory, encoded and written to a temporary folder,
 * then read back whole, cut short or damaged, so each test sees what the reader keeps, refuses or
 * reports. The table tests parse the text source and compare it with the generated record file,
 * row by row and in order. Loading also depends on the shared busy flag of WorkerList, which a
 * test must put back before it ends.
 */
#include "scan/HeaderFile.h"
#include "scan/HeaderTableSource.h"
#include "scan/WorkerList.h"
#include "formats/UserHeaderCodec.h"
#include "results/model/FileTypeClassifier.h"
#include "results/model/ResultStore.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

namespace {

// Ids below 110 stand for built-in types here: exact size and no size limit. From 110 on a row
// gets ExactSize 0 and a limit of 5 KB, so Header(110, ...) is a user-defined row.
USERHEADER Header(quint8 id, const char *typeName, const QByteArray &sig, quint32 offset = 0)
{
    USERHEADER h;
    h.Name = QStringLiteral("type %1").arg(id);
    h.TypeName = QString::fromLatin1(typeName);
    h.TypeId = id;
    h.SignatureOffset = offset;
    h.SetSignature(sig);
    h.Enabled = 1;
    h.ExactSize = id < 110 ? 1 : 0;
    h.MaxSizeKb = id < 110 ? 0 : 5;
    return h;
}

// Opening with WriteOnly truncates, so a loop can reuse one path for several cases. The QFile
// closes when the helper returns, which puts the bytes on disk before the caller reads them. A
// failed ASSERT leaves only this helper, not the calling test.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString ShippedHeaderFile()
{
    // The build folder holds fixtures/ and share/<application>/ side by side.
    return QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME "/HeaderFile.cfg"));
}

// Uses EXPECT because a fatal ASSERT can't be used in a function that returns a value. After a
// failure the caller goes on with whatever rows were parsed, possibly none.
QList<USERHEADER> ShippedTable()
{
    QFile f(QStringLiteral(PHOTO_TEST_SOURCE_DIR "/../resources/HeaderTable.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QList<USERHEADER> rows;
    QString error;
    EXPECT_TRUE(HeaderTableSource::Parse(QString::fromUtf8(f.readAll()), &rows, &error))
        << qPrintable(error);
    return rows;
}

} // namespace

// A record cut off at the end of the file is dropped without spoiling the ones before it. With one
// + two.left(179) the first record counts and the 179 bytes of the second do not. The first 320
// bytes of a single record count as nothing.
TEST(HeaderFile, CountsWholeRecordsOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.cfg"));
    const QByteArray one = UserHeaderCodec::Encode(Header(16, "JPEG, JPG", "\xFF\xD8\xFF"));
    const QByteArray two = UserHeaderCodec::Encode(Header(21, "PNG", "\x89PNG"));
    struct Case {
        QByteArray bytes;
        int records;
    } cases[] = {{QByteArray(), 0}, {one + two, 2}, {one + two.left(179), 1}, {one.left(320), 0}};
    for (const Case &c : cases) {
        WriteBytes(path, c.bytes);
        const HeaderFile::ReadResult r = HeaderFile::Read(path);
        EXPECT_TRUE(r.Opened);
        EXPECT_EQ(r.Records.size(), c.records) << c.bytes.size() << " bytes";
    }
    // Opened is what tells a missing file from an empty one: both give no records, but the empty
    // file above still reports true.
    EXPECT_FALSE(HeaderFile::Read(dir.filePath(QStringLiteral("missing.cfg"))).Opened);
}

TEST(HeaderFile, SkipsRefusedRecordsAndKeepsTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.cfg"));
    QByteArray zeroLength = UserHeaderCodec::Encode(Header(19, "BMP", "BM"));
    // The byte is changed after encoding, so the bad value reaches the reader whatever the encoder
    // would make of it.
    zeroLength[296] = 0;
    // Offset 510 plus 4 signature bytes ends at 514, past the 512-byte unit, so this signature
    // could never match within it.
    QByteArray pastUnit = UserHeaderCodec::Encode(Header(20, "GIF", "GIF8", 510));
    WriteBytes(path, UserHeaderCodec::Encode(Header(16, "JPEG, JPG", "\xFF\xD8\xFF")) + zeroLength
                         + pastUnit + UserHeaderCodec::Encode(Header(21, "PNG", "\x89PNG")));
    // The two bad records lie between two good ones. Reading must step over them by whole records,
    // or id 21 at the end would be lost or misread.
    const HeaderFile::ReadResult r = HeaderFile::Read(path);
    ASSERT_EQ(r.Records.size(), 2);
    EXPECT_EQ(r.Refused, 2);
    EXPECT_EQ(r.Records[0].TypeId, 16);
    EXPECT_EQ(r.Records[1].TypeId, 21);
}

TEST(HeaderFile, UserRecordsFollowTheBuiltInsAndCannotReplaceThem)
{
    QTemporaryDir dir;
    const QString builtIn = dir.filePath(QStringLiteral("HeaderFile.cfg"));
    // The folder "sub" does not exist in the fresh temporary folder, so the successful write below
    // also shows that Write makes the missing folder.
    const QString user = dir.filePath(QStringLiteral("sub/UserHeaderFile.cfg"));
    QString error;
    ASSERT_TRUE(HeaderFile::Write(builtIn, {Header(16, "JPEG, JPG", "\xFF\xD8\xFF"), Header(21, "PNG", "\x89PNG")}, &error));
    // The middle row reuses built-in id 16 with a shorter signature. It has to be dropped from the
    // user's file: 2 built-in rows plus 3 user rows minus this one gives the 4 expected below,
    // with 110 and 111 keeping their order.
    ASSERT_TRUE(HeaderFile::Write(user, {Header(110, "XYZ", "XYZ!"), Header(16, "EVIL", "\xFF\xD8"), Header(111, "ABC", "ABC")}, &error))
        << qPrintable(error);
    const QList<USERHEADER> list = HeaderFile::ReadMasterList(builtIn, user);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].TypeId, 16);
    EXPECT_EQ(list[1].TypeId, 21);
    EXPECT_EQ(list[2].TypeName, QStringLiteral("XYZ"));
    EXPECT_EQ(list[3].TypeName, QStringLiteral("ABC"));
    // A missing user file is no error.
    EXPECT_EQ(HeaderFile::ReadMasterList(builtIn, dir.filePath(QStringLiteral("none"))).size(), 2);
}

TEST(HeaderTable, ShippedTableDescribesEveryBuiltInType)
{
    const QList<USERHEADER> rows = ShippedTable();
    EXPECT_TRUE(HeaderTableSource::MissingBuiltInIds(rows).isEmpty());
    // Camera-RAW rows that share the TIFF signatures come before TIFF.
    const QSet<int> tiffRaw = {0, 1, 5, 6, 7, 8, 9, 10, 13, 15, 49, 50, 52, 53, 57, 65, 100};
    // If the table had no row 17 or 18, firstTiff would stay -1 and the comparison below would
    // fail, since lastRaw is never less than -1. A lost TIFF row therefore can't pass unnoticed.
    int firstTiff = -1, lastRaw = -1;
    for (int i = 0; i < rows.size(); ++i) {
        if ((rows[i].TypeId == 17 || rows[i].TypeId == 18) && firstTiff < 0)
            firstTiff = i;
        if (tiffRaw.contains(rows[i].TypeId))
            lastRaw = i;
    }
    // Order matters because the dispatcher takes the first matching row that sizes the hit. A TIFF
    // row placed earlier could claim a camera file that shares its signature.
    EXPECT_LT(lastRaw, firstTiff);
    for (const USERHEADER &h : rows) {
        EXPECT_EQ(h.ExactSize, 1);
        // The sum is the end of the signature within the unit; 512 itself is still allowed, as the
        // last byte is then number 511.
        EXPECT_LE(h.SignatureOffset + h.SignatureLength, 512u);
    }
}

// Comparing the whole lists covers the order and the fields of the rows as well as their number,
// so a record file that no longer matches the text table fails here.
TEST(HeaderTable, GeneratedHeaderFileHoldsTheTableRows)
{
    const HeaderFile::ReadResult r = HeaderFile::Read(ShippedHeaderFile());
    ASSERT_TRUE(r.Opened) << qPrintable(ShippedHeaderFile());
    EXPECT_EQ(r.Refused, 0);
    EXPECT_EQ(r.Records, ShippedTable());
}

TEST(HeaderTable, RefusesBadRows)
{
    // The seven columns are id, group, enabled flag, signature offset, signature, type name and
    // name. Each row breaks one rule: offset 511 with the two bytes of "AB" ends at 513, the long
    // hex row has 16 bytes where 15 are the limit, and the refused type name has 16 letters.
    struct Case {
        const char *row;
        const char *why;
    } cases[] = {
        {"110 | photo | 1 | 0 | \"AB\" | X | x", "type id"},
        {"5 | pictures | 1 | 0 | \"AB\" | X | x", "group"},
        {"5 | photo | 2 | 0 | \"AB\" | X | x", "enabled"},
        {"5 | photo | 1 | 511 | \"AB\" | X | x", "512-byte unit"},
        {"5 | photo | 1 | 0 |  | X | x", "1 to 15 bytes"},
        {"5 | photo | 1 | 0 | 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF | X | x", "1 to 15 bytes"},
        {"5 | photo | 1 | 0 | \"AB | X | x", "unterminated"},
        {"5 | photo | 1 | 0 | 0G | X | x", "bad byte"},
        {"5 | photo | 1 | 0 | 41 | ABCDEFGHIJKLMNOP | x", "type name"},
        {"5 | photo | 1 | 0 | 41 | X", "7 columns"},
    };
    for (const Case &c : cases) {
        QList<USERHEADER> rows;
        QString error;
        EXPECT_FALSE(HeaderTableSource::Parse(QStringLiteral("# comment\n\n") + QString::fromLatin1(c.row), &rows, &error)) << c.row;
        EXPECT_TRUE(error.startsWith(QStringLiteral("line 3:"))) << qPrintable(error);
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << qPrintable(error);
    }
    QList<USERHEADER> rows;
    QString error;
    // A signature may mix quoted text and hex bytes. The blank inside the quotes is kept and 0d
    // adds a carriage return, which gives the four bytes 41 20 4A 0D.
    ASSERT_TRUE(HeaderTableSource::Parse(QStringLiteral("75 | video | 0 | 2 | \"A J\" 0d | AJP | x y"), &rows, &error));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].SignatureBytes(), QByteArray("A J\r"));
    EXPECT_EQ(rows[0].SignatureOffset, 2u);
    EXPECT_EQ(rows[0].Enabled, 0);
    EXPECT_EQ(rows[0].Group, HeaderGroup::Video);
}

TEST(HeaderFile, LoadingGivesTwoSeparateListsWithTheStoredFlags)
{
    ResultStore store;
    QTemporaryDir dir;
    const QString builtIn = dir.filePath(QStringLiteral("HeaderFile.cfg"));
    USERHEADER off = Header(21, "PNG", "\x89PNG");
    off.Enabled = 0;
    QString error;
    ASSERT_TRUE(HeaderFile::Write(builtIn, {Header(16, "JPEG, JPG", "\xFF\xD8\xFF"), off}, &error));
    ASSERT_TRUE(HeaderFile::LoadLists(store, builtIn, QString()));
    ASSERT_EQ(store.HeaderList.size(), 2);
    ASSERT_EQ(store.CheckedHeaderList.size(), 2);
    // The lists must hold different objects. With shared ones, switching a type on in the scan
    // list would change the master list too.
    EXPECT_NE(store.HeaderList[0].get(), store.CheckedHeaderList[0].get());

    // A window switches a type on; the next load forgets it.
    store.CheckedHeaderList[1]->Enabled = 1;
    ASSERT_TRUE(HeaderFile::LoadLists(store, builtIn, QString()));
    EXPECT_EQ(store.CheckedHeaderList[1]->Enabled, 0);
    EXPECT_EQ(store.HeaderList[1]->Enabled, 0);

    // Never while a worker reads the scan list: the lists stay.
    store.CheckedHeaderList[1]->Enabled = 1;
    // The flag is shared by the whole process, so it is cleared again right after the call and
    // before the results are checked; left set, it would make later loads fail.
    WorkerList::Busy() = true;
    HeaderFile::LoadFailure why = HeaderFile::LoadFailure::None;
    EXPECT_FALSE(HeaderFile::LoadLists(store, builtIn, QString(), &why));
    WorkerList::Busy() = false;
    EXPECT_EQ(why, HeaderFile::LoadFailure::WorkerBusy);
    // The file stores 0 for this type, so a value still at 1 proves that the refused load did not
    // replace the rows.
    EXPECT_EQ(store.CheckedHeaderList[1]->Enabled, 1);
}

// A shipped table that is missing, empty or holds nothing usable is a failed
// load, not an empty success: a scan with it would find nothing. The lists
// still hold what the files gave (the user's rows), as a reload of a good
// table would.
TEST(HeaderFile, LoadingWithoutAUsableShippedTableFails)
{
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("UserHeaderFile.cfg"));
    QString error;
    ASSERT_TRUE(HeaderFile::Write(user, {Header(110, "QZX", "QZX1")}, &error));
    const QString empty = dir.filePath(QStringLiteral("empty.cfg"));
    WriteBytes(empty, QByteArray());
    const QString cut = dir.filePath(QStringLiteral("cut.cfg"));
    // The file opens and has bytes, yet no whole record, so the load must report it as empty
    // rather than unreadable.
    WriteBytes(cut, UserHeaderCodec::Encode(Header(16, "JPEG, JPG", "\xFF\xD8\xFF")).left(320));
    // A path that exists but is a folder can't be opened as a file, so it counts as unreadable
    // just like a missing one.
    const QString folder = dir.filePath(QStringLiteral("folder.cfg"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString good = dir.filePath(QStringLiteral("HeaderFile.cfg"));
    ASSERT_TRUE(HeaderFile::Write(good, {Header(16, "JPEG, JPG", "\xFF\xD8\xFF")}, &error));

    using Failure = HeaderFile::LoadFailure;
    // The rows column counts what both lists hold after the load: 1 is the user's QZX row alone, 2
    // adds the JPEG row of the good table.
    const struct
    {
        QString builtIn;
        Failure why;
        int rows;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.cfg")), Failure::TableUnreadable, 1},
        {QString(), Failure::TableUnreadable, 1},
        {folder, Failure::TableUnreadable, 1},
        {empty, Failure::TableEmpty, 1},
        {cut, Failure::TableEmpty, 1},
        {good, Failure::None, 2},
    };
    for (const auto &c : cases) {
        ResultStore store;
        // Starts with a value that no case expects, so the check also shows that LoadLists sets
        // the reason on success, where it must become None.
        Failure why = Failure::WorkerBusy;
        EXPECT_EQ(HeaderFile::LoadLists(store, c.builtIn, user, &why), c.why == Failure::None)
            << qPrintable(c.builtIn);
        EXPECT_EQ(why, c.why) << qPrintable(c.builtIn);
        EXPECT_EQ(store.HeaderList.size(), c.rows) << qPrintable(c.builtIn);
        EXPECT_EQ(store.CheckedHeaderList.size(), c.rows) << qPrintable(c.builtIn);
        const QString text = HeaderFile::LoadFailureText(why, c.builtIn);
        EXPECT_EQ(text.isEmpty(), c.why == Failure::None) << qPrintable(text);
        if (!c.builtIn.isEmpty() && c.why != Failure::None) {
            EXPECT_TRUE(text.contains(c.builtIn)) << qPrintable(text);
        }
    }
}

// The save takes a file named as a built-in type whose first sector is all
// zeros for one whose header was wiped: that holds only while every type name
// of the table is known as one and no signature is zeros alone.
TEST(HeaderTable, EveryTypeNameIsASignatureTypeAndNoSignatureIsAllZeros)
{
    const QList<USERHEADER> rows = ShippedTable();
    ASSERT_FALSE(rows.isEmpty());
    for (const USERHEADER &h : rows) {
        SCOPED_TRACE(h.Name.toStdString());
        // Compares the number of zero bytes with the length. An empty signature fails as well,
        // since both are then 0.
        EXPECT_NE(h.SignatureBytes().count('\0'), h.SignatureBytes().size());
        // A type name can list several extensions: "JPEG, JPG" splits into "JPEG" and " JPG",
        // which are tried as "a.jpeg" and "a.jpg". Without the trim the second would carry a
        // blank.
        for (const QString &name : h.TypeName.split(QLatin1Char(','))) {
            EXPECT_TRUE(FileTypeClassifier::IsSignatureTypeName(QStringLiteral("a.") + name.trimmed().toLower()))
                << name.toStdString();
        }
    }
    // The counterexamples pin down what is looked at: "jpg" has no extension at all, and
    // "a.jpg.bak" ends in another one, so a type name elsewhere in the file name must not count.
    for (const char *name : {"a.txt", "a.doc", "a.xcf", "a.raw", "jpg", "a.jpg.bak"})
        EXPECT_FALSE(FileTypeClassifier::IsSignatureTypeName(QString::fromLatin1(name))) << name;
}
