// The file types the user adds: their ids, the refusals, the save file and
// the reload of both header lists.

#include "TestSession.h"
#include "scan/HeaderFile.h"
#include "scan/UserHeaderStore.h"

#include "ScanTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace {

using Error = UserHeaderStore::Error;

// Builds a type that Add accepts as it stands. TypeId and Enabled are left alone here because the
// store gives them; the tests vary one argument at a time to reach a single refusal.
USERHEADER Type(const QString &ext, const QByteArray &signature = "QZX1", quint32 kb = 64)
{
    USERHEADER h;
    h.Name = ext + QStringLiteral(" Files");
    h.TypeName = ext;
    h.SetSignature(signature);
    h.MaxSizeKb = kb;
    h.Group = HeaderGroup::Photo;
    return h;
}

class UserHeaderStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString builtIn = scantest::ShareDir() + QStringLiteral("/HeaderFile.cfg");
    // Set in SetUp, where filePath only joins the path: the fixture itself makes neither the data
    // folder nor the file in it.
    QString user;

    void SetUp() override
    {
        testsession::ResetRunState();
        user = dir.filePath(QStringLiteral("data/UserHeaderFile.cfg"));
        ASSERT_TRUE(HeaderFile::LoadLists(testsession::Store(), builtIn, user));
    }
    void TearDown() override { testsession::ResetRunState(); }

    // Reads the ids back from the file on disk, not from the lists in memory, so a check made with
    // it proves what was saved. The ids come in file order.
    QList<quint8> UserIds() const
    {
        QList<quint8> ids;
        for (const USERHEADER &h : HeaderFile::Read(user).Records)
            ids << h.TypeId;
        return ids;
    }
};

TEST_F(UserHeaderStoreTest, TwoAddsInARowGetTwoIdsAndReachBothLists)
{
    UserHeaderStore store(testsession::Store(), builtIn, user);
    quint8 first = 0;
    quint8 second = 0;
    ASSERT_EQ(store.Add(Type("qzx"), &first), Error::None);
    ASSERT_EQ(store.Add(Type("qzy", "QZY1"), &second), Error::None);
    EXPECT_EQ(first, 110);
    EXPECT_EQ(second, 111);
    EXPECT_EQ(UserIds(), QList<quint8>({110, 111}));
    // Both lists are reloaded: the scan list has the new types, enabled.
    int inScan = 0;
    // Built-in types share this list, so the added ones are told apart by id: 110 is the first id
    // that NextTypeId gives.
    for (const auto &h : std::as_const(testsession::Store().CheckedHeaderList))
        if (h->TypeId >= 110) {
            ++inScan;
            EXPECT_EQ(h->Enabled, 1);
            EXPECT_EQ(h->ExactSize, 0);
        }
    EXPECT_EQ(inScan, 2);
}

TEST_F(UserHeaderStoreTest, UserFileRoundTrips)
{
    UserHeaderStore store(testsession::Store(), builtIn, user);
    // The values sit on their upper limits: 15 characters of extension, a name of 259 and 2097152
    // KB pass here, while the refusal test shows that 16, 260 and 2097153 do not. Offset 504 plus
    // the 8 signature bytes ends exactly at byte 512.
    USERHEADER h = Type("abcdefghijklmno", QByteArray::fromHex("0102030405060708"), 2097152);
    h.SignatureOffset = 504;
    h.Group = HeaderGroup::Video;
    h.Name = QString(259, QLatin1Char('n'));
    ASSERT_EQ(store.Add(h), Error::None);
    const auto read = HeaderFile::Read(user);
    ASSERT_EQ(read.Records.size(), 1);
    // The id and the enabled flag are what Add fills in, so the expected record needs them before
    // the two are compared as a whole.
    h.TypeId = 110;
    h.Enabled = 1;
    EXPECT_EQ(read.Records[0], h);
    // The exact size of a file with one record ties down the layout on disk. A changed field width
    // would fail here even where the reader and the writer still agree with each other.
    EXPECT_EQ(QFileInfo(user).size(), 321);
}

TEST_F(UserHeaderStoreTest, IdsFollowTheHighestAndStopAt255)
{
    QList<USERHEADER> master;
    // An empty list starts at 110, and so does a list whose highest id is 40. Above that the next
    // id is the highest plus one: 115 gives 116 and 254 gives 255. Ids are held in a quint8, so
    // after 255 the answer is -1 instead of a number that would wrap to 0.
    EXPECT_EQ(UserHeaderStore::NextTypeId(master), 110);
    USERHEADER h;
    h.TypeId = 40;
    master << h;
    EXPECT_EQ(UserHeaderStore::NextTypeId(master), 110);
    master[0].TypeId = 115;
    EXPECT_EQ(UserHeaderStore::NextTypeId(master), 116);
    master[0].TypeId = 254;
    EXPECT_EQ(UserHeaderStore::NextTypeId(master), 255);
    master[0].TypeId = 255;
    EXPECT_EQ(UserHeaderStore::NextTypeId(master), -1);

    // A file whose last type is 255 takes no more.
    USERHEADER last = Type("zzz");
    last.TypeId = 255;
    // Written past the store, after SetUp loaded the lists, so the refusal below depends on the id
    // that stands in the file.
    ASSERT_TRUE(HeaderFile::Write(user, {last}, nullptr));
    UserHeaderStore store(testsession::Store(), builtIn, user);
    EXPECT_EQ(store.Add(Type("qzx")), Error::NoFreeTypeId);
    EXPECT_EQ(UserIds(), QList<quint8>({255}));
}

TEST_F(UserHeaderStoreTest, RefusesLongNamesAndWorkWhileAWorkerRuns)
{
    UserHeaderStore store(testsession::Store(), builtIn, user);
    USERHEADER h = Type("qzx");
    // One character over the longest name that the round trip test saves. The next three calls go
    // past the other limits in the same way: 16 characters of extension, a size of 0, and 2097153
    // KB.
    h.Name = QString(260, QLatin1Char('n'));
    EXPECT_EQ(store.Add(h), Error::NameTooLong);
    EXPECT_EQ(store.Add(Type("abcdefghijklmnop")), Error::TypeNameTooLong);
    EXPECT_EQ(store.Add(Type("qzx", "QZX1", 0)), Error::SizeOutOfRange);
    EXPECT_EQ(store.Add(Type("qzx", "QZX1", 2097153)), Error::SizeOutOfRange);
    // A refusal has to come before any writing: after four refused adds there is still no file.
    EXPECT_FALSE(QFile::exists(user));

    // Type 110 has to exist first, so that the edit and the removal below have a valid target and
    // the busy worker is the reason they are refused.
    ASSERT_EQ(store.Add(Type("qzx")), Error::None);
    // Busy returns a reference to shared state. The checks up to the reset are EXPECT, not ASSERT,
    // so a failing one cannot leave the test with the flag still set.
    WorkerList::Busy() = true;
    EXPECT_EQ(store.Add(Type("qzy")), Error::WorkerBusy);
    EXPECT_EQ(store.EditSize(110, 10), Error::WorkerBusy);
    EXPECT_EQ(store.Remove(110), Error::WorkerBusy);
    WorkerList::Busy() = false;
    EXPECT_EQ(UserIds(), QList<quint8>({110}));
    EXPECT_FALSE(UserHeaderStore::ErrorText(Error::WorkerBusy).isEmpty());
}

TEST_F(UserHeaderStoreTest, EditAndRemoveOnlyAddedTypes)
{
    UserHeaderStore store(testsession::Store(), builtIn, user);
    for (const char *ext : {"qza", "qzb", "qzc", "qzd"})
        ASSERT_EQ(store.Add(Type(ext, QByteArray(ext) + "!")), Error::None);
    // The four adds took 110 to 113 in order, so 112 is "qzc", the third record, at index 2.
    EXPECT_EQ(store.EditSize(112, 5120), Error::None);
    EXPECT_EQ(HeaderFile::Read(user).Records[2].MaxSizeKb, 5120u);
    EXPECT_EQ(store.EditSize(16, 10), Error::BuiltInType);
    EXPECT_EQ(store.Remove(16), Error::BuiltInType);
    EXPECT_EQ(store.Remove(200), Error::NotFound);

    // Removing 111 lowers the later added ids; the built-in ids stay.
    QList<quint8> builtInIds;
    for (const auto &h : std::as_const(testsession::Store().HeaderList))
        if (!h->IsUserDefined())
            builtInIds << h->TypeId;
    // Takes out "qzb". The ids close up behind it: "qzc" goes from 112 to 111 and "qzd" from 113
    // to 112, while "qza" keeps 110. An id is therefore no lasting name for a type once a removal
    // has been made.
    ASSERT_EQ(store.Remove(111), Error::None);
    const auto records = HeaderFile::Read(user).Records;
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].TypeName, "qza");
    EXPECT_EQ(records[1].TypeName, "qzc");
    EXPECT_EQ(records[1].TypeId, 111);
    EXPECT_EQ(records[2].TypeId, 112);
    QList<quint8> after;
    for (const auto &h : std::as_const(testsession::Store().HeaderList))
        if (!h->IsUserDefined())
            after << h->TypeId;
    EXPECT_EQ(after, builtInIds);
}

// A failed write says so and leaves the previous file as it was.
TEST_F(UserHeaderStoreTest, FailedWriteKeepsTheOldFile)
{
    UserHeaderStore store(testsession::Store(), builtIn, user);
    ASSERT_EQ(store.Add(Type("qzx")), Error::None);
    const QByteArray before = [&] {
        QFile f(user);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(before.isEmpty());
    const QString folder = QFileInfo(user).absolutePath();
    // A limit on the size of the files this process writes stops the write
    // of the longer list, for root too (who writes to a read-only folder).
    const Error e = [&] {
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // The limit is the size of the file with one type, so writing two types must cross it.
        // Lowering just the soft limit lets the process raise it again afterwards without special
        // rights.
        small.rlim_cur = rlim_t(before.size());
        struct sigaction ignore{}, previous{};
        // Crossing the limit sends SIGXFSZ, which ends the process by default. With the signal
        // ignored the write fails with an error instead, and that is what the store has to report.
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous);
        const bool limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
        // Taken at once, since later calls may overwrite errno before the message is printed.
        const int why = errno;
        // Without the limit the add would succeed and change the file, so it is skipped; the None
        // returned then fails the check for WriteFailed.
        const Error result = limited ? store.Add(Type("qzy")) : Error::None;
        // The limit is lifted before the signal handling is put back, so no write can meet the
        // limit with the default action in force.
        setrlimit(RLIMIT_FSIZE, &old);
        sigaction(SIGXFSZ, &previous, nullptr);
        EXPECT_TRUE(limited) << "setrlimit: " << std::strerror(why);
        return result;
    }();
    EXPECT_EQ(e, Error::WriteFailed);
    EXPECT_FALSE(store.LastWriteError().isEmpty());
    EXPECT_TRUE(UserHeaderStore::ErrorText(e).contains("previous list is kept"));
    QFile f(user);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // No half-written or temporary file may stay beside the list.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"UserHeaderFile.cfg"}));
}

} // namespace
