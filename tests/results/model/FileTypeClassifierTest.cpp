/*
 * Checks how a file name is turned into a type id, a group id and a display name, and how the
 * static extension tests answer. Each test builds its own Rig, so ids issued to unknown extensions
 * in one test do not carry over to another. Within a test the order of the calls matters: the
 * first lookup of an unknown extension takes the next id, counting down from 2147470999, and later
 * lookups return the same one. User headers can decide a group but leave a built-in type id as it
 * is.
 */
#include "results/model/FileTypeClassifier.h"

#include "results/model/EntryIds.h"

#include <gtest/gtest.h>

namespace {

// The containers are declared before the classifier because members are constructed in declaration
// order and its initialiser takes them. Headers appended after construction still reach it.
struct Rig
{
    QHash<QString, qint64> extra;
    QList<quint32> seen;
    QList<std::shared_ptr<USERHEADER>> headers;
    FileTypeClassifier c{extra, seen, headers};
};

} // namespace

TEST(FileTypeClassifier, TypesAndGroupsByExtension)
{
    Rig r;
    struct Case {
        const char *name;
        qint64 type;
        qint64 group;
    } cases[] = {
        {"IMG_0001.jpg", 2147481012, 2147481801},   {"clip.MPG", 2147481111, 2147481803},
        {"notes.txt", 2147481064, 2147481801},      {"README", 2147481094, 0},
        {" a.wav ", 2147481033, 2147481802},        {"x.nrw", 2147500000, 2147481801},
        {"archive.tar.BZ2", 2147481068, 2147481801}, {"song.m4r", 2147470999, 2147481802},
        {"tune.w64", 2147481119, 2147481802},       {"tune.acd", 2147481119, 2147481802},
    };
    // Of these names only song.m4r draws an issued id, the first one, 2147470999; another unknown
    // extension placed before it would shift that number. Spaces around a name are ignored here,
    // so " a.wav " is still audio.
    for (const Case &c : cases) {
        EXPECT_EQ(r.c.GetFileTypeId(QLatin1String(c.name)), c.type) << c.name;
        EXPECT_EQ(r.c.GetFileGroupId(QLatin1String(c.name)), c.group) << c.name;
    }
    EXPECT_EQ(r.c.GetExtensionName(2147481094), QStringLiteral("NO EXTENSION FILES"));
    EXPECT_EQ(r.c.GetExtensionName(2147481012), QStringLiteral("JPEG"));
    EXPECT_EQ(r.c.GetExtensionName(2147481064), QStringLiteral("RTF"));
    // Two extensions can share one built-in type: w64 and acd both give 2147481119, which has the
    // single name ACD.
    EXPECT_EQ(r.c.GetExtensionName(2147481119), QStringLiteral("ACD"));
}

TEST(FileTypeClassifier, IssuesIdsForUnknownExtensionsAndKeepsThem)
{
    Rig r;
    r.c.RestartIssuedIds();
    EXPECT_EQ(r.c.GetFileTypeId(QStringLiteral("a.gz")), 2147470999);
    EXPECT_EQ(r.c.GetFileTypeId(QStringLiteral("b.xyz")), 2147470998);
    // Case does not matter: GZ finds the id issued for gz and uses up no new one.
    EXPECT_EQ(r.c.GetFileTypeId(QStringLiteral("c.GZ")), 2147470999);
    // A name ending in "." has the empty extension: an issued id, photo, "OTHER FILES".
    const qint64 empty = r.c.GetFileTypeId(QStringLiteral("d."));
    EXPECT_EQ(empty, 2147470997);
    EXPECT_EQ(r.c.GetFileGroupId(QStringLiteral("d.")), 2147481801);
    EXPECT_EQ(r.c.GetExtensionName(empty), QStringLiteral("OTHER FILES"));
    EXPECT_EQ(r.c.GetExtensionName(2147470998), QStringLiteral("XYZ"));

    // The next scan restarts the numbering below the ids still held: two
    // extensions never share an id.
    r.c.RestartIssuedIds();
    const qint64 fresh = r.c.GetFileTypeId(QStringLiteral("e.new"));
    // Ids 2147470999 down to 2147470997 are still held, so a new extension must land below all
    // three.
    EXPECT_LT(fresh, 2147470997);
    EXPECT_EQ(r.c.GetFileTypeId(QStringLiteral("f.gz")), 2147470999);
}

TEST(FileTypeClassifier, UserHeadersGiveTheGroupOfUnknownExtensions)
{
    Rig r;
    auto h = std::make_shared<USERHEADER>();
    h->TypeName = QStringLiteral("XYZ");
    h->Group = HeaderGroup::Video;
    r.headers.append(h);
    auto doc = std::make_shared<USERHEADER>();
    doc->TypeName = QStringLiteral("doc");
    doc->Group = HeaderGroup::Audio;
    r.headers.append(doc);
    EXPECT_EQ(r.c.GetFileGroupId(QStringLiteral("clip.xyz")), 2147481803);
    // A built-in type outside the three groups also takes a header's group.
    EXPECT_EQ(r.c.GetFileGroupId(QStringLiteral("memo.DOC")), 2147481802);
    // The header changed the group only; the type id stays the built-in one.
    EXPECT_EQ(r.c.GetFileTypeId(QStringLiteral("memo.DOC")), 2147481053);
}

TEST(FileTypeClassifier, ExtensionTests)
{
    EXPECT_TRUE(FileTypeClassifier::IsJpegFile(QStringLiteral("a.JPG")));
    // Unlike the type lookup, this test does not trim, so a trailing space makes the extension
    // differ.
    EXPECT_FALSE(FileTypeClassifier::IsJpegFile(QStringLiteral("a.jpg ")));
    EXPECT_FALSE(FileTypeClassifier::IsJpegFile(QStringLiteral("jpg")));
    EXPECT_TRUE(FileTypeClassifier::IsPreviewPhotoType(QStringLiteral("x.cr2")));
    EXPECT_FALSE(FileTypeClassifier::IsPreviewPhotoType(QStringLiteral("x.png")));
    EXPECT_EQ(FileTypeClassifier::GetScanPreviewGroup(QStringLiteral("x.bmp")), 2147481801);
    EXPECT_EQ(FileTypeClassifier::GetScanPreviewGroup(QStringLiteral("x.gif")), 0);
}

// Short ASCII extensions take a quicker road than other names; both must
// give what the upper-cased extension gives, whatever the name holds.
TEST(FileTypeClassifier, UnusualExtensionsAgreeWithTheirUpperCase)
{
    Rig r;
    struct Case {
        QString name;
        qint64 type;
        bool jpeg;
        bool previewPhoto;
        bool cameraRaw;
    } cases[] = {
        {QStringLiteral("a.JpEg"), 2147481012, true, true, false},
        // A dotless i upper-cases to I: the extension is TIF.
        {QString::fromUtf8("a.t\u0131f"), 2147481013, false, true, false},
        {QString::fromUtf8("a.\u0131"), 2147470999, false, false, false},
        {QStringLiteral("a.jp"), 2147470998, false, false, false},
        {QString::fromUtf16(u"a.jpg\0", 6), 2147470997, false, false, false},
        {QStringLiteral("a.nefnefnef"), 2147470996, false, false, false},
        {QStringLiteral("a.b.Arw"), 2147481022, false, true, true},
        {QStringLiteral(".kdc"), 2147481006, false, true, true},
        {QStringLiteral("a.mpeg "), 2147481111, false, false, false},
    };
    // Row order matters: the four unknown extensions take 2147470999 down to 2147470996 in turn.
    // The explicit length of 6 keeps the NUL in its name, so that extension is not JPG.
    for (const Case &c : cases) {
        EXPECT_EQ(r.c.GetFileTypeId(c.name), c.type) << qPrintable(c.name);
        EXPECT_EQ(FileTypeClassifier::IsJpegFile(c.name), c.jpeg) << qPrintable(c.name);
        EXPECT_EQ(FileTypeClassifier::IsPreviewPhotoType(c.name), c.previewPhoto) << qPrintable(c.name);
        EXPECT_EQ(FileTypeClassifier::IsCameraRawName(c.name), c.cameraRaw) << qPrintable(c.name);
    }
}
