/*
 * Compares the shared widgets and text readers with fixed expectations, without setting up a
 * ShellTestEnv, so these tests run against no fake services or private settings. Sorting is
 * checked on rows that carry their key in another column, and the style and splitter by asking for
 * sizes and grabbing pictures. The browser checks chain two classes: LinuxSystemInfo turns a
 * desktop id into handler lines, which DefaultBrowser turns into a name. Property lists go from a
 * QBuffer into a settings map, out through Write and back in.
 */
#include "ShellTestEnv.h"

#include "app/DefaultBrowser.h"
#include "widgets/MacSplitter.h"
#include "widgets/MacSplitterHandle.h"
#include "widgets/MacStyle.h"
#include "widgets/MyRightTreeWidgetItem.h"
#include "widgets/PropertyListFormat.h"
#include "platform/linux/LinuxSystemInfo.h"

#include <QBuffer>
#include <QCheckBox>
#include <QProgressBar>
#include <QScrollBar>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

using namespace shelltest;

namespace {

// The tree is the item's parent and deletes it, so callers keep the pointer only to compare
// positions. Just the given column is filled; the others stay empty.
MyRightTreeWidgetItem *Row(QTreeWidget &tree, int column, const QString &text)
{
    auto *item = new MyRightTreeWidgetItem(&tree);
    item->setText(column, text);
    return item;
}

} // namespace

// Sorting column 4 must use the number in column 14. Column 4 is empty in these rows, so it cannot
// supply the order itself, and a plain text comparison would put "10" and "5000000000" ahead of
// "9".
TEST(FileListSort, SizeColumnSortsByTheHiddenByteCount)
{
    QTreeWidget tree;
    tree.setColumnCount(15);
    auto *ten = Row(tree, 14, QStringLiteral("10"));
    auto *nine = Row(tree, 14, QStringLiteral("9"));
    auto *junk = Row(tree, 14, QStringLiteral("n/a"));
    // Larger than 4294967295, so a 32-bit sort key could not hold it.
    auto *big = Row(tree, 14, QStringLiteral("5000000000"));
    tree.sortItems(4, Qt::AscendingOrder);
    EXPECT_EQ(tree.topLevelItem(0), junk); // not a number counts as 0
    EXPECT_EQ(tree.topLevelItem(1), nine);
    EXPECT_EQ(tree.topLevelItem(2), ten);
    EXPECT_EQ(tree.topLevelItem(3), big);
}

TEST(FileListSort, KeyColumnsAndCaseInsensitiveTexts)
{
    QTreeWidget tree;
    tree.setColumnCount(15);
    auto *a = Row(tree, 9, QStringLiteral("2020-01-02"));
    a->setText(5, QStringLiteral("zzz"));
    auto *b = Row(tree, 9, QStringLiteral("2019-12-31"));
    b->setText(5, QStringLiteral("aaa"));
    tree.sortItems(5, Qt::AscendingOrder); // column 5 sorts by column 9
    EXPECT_EQ(tree.topLevelItem(0), b);

    // The < operator takes no column, so this call first makes 0 the tree's sort column. Compared
    // by character code "Zebra" would come first, since 'Z' is 90 and 'a' is 97; ignoring case,
    // "apple" does.
    tree.sortItems(0, Qt::AscendingOrder);
    auto *upper = Row(tree, 0, QStringLiteral("Zebra"));
    auto *lower = Row(tree, 0, QStringLiteral("apple"));
    EXPECT_TRUE(*lower < *upper);
    EXPECT_FALSE(*upper < *lower);
    // Texts that differ only in case are equal: neither is less than the other, as a sort needs
    // for a consistent order.
    auto *same = Row(tree, 0, QStringLiteral("APPLE"));
    EXPECT_FALSE(*same < *lower);
    EXPECT_FALSE(*lower < *same);
    // Column 6 has its key in column 10; column 2 has no separate key and maps to itself.
    EXPECT_EQ(MyRightTreeWidgetItem::KeyColumn(6), 10);
    EXPECT_EQ(MyRightTreeWidgetItem::KeyColumn(2), 2);
}

TEST(MacStyle, MeasuresAndMiniSizes)
{
    QWidget parent;
    auto *box = new QCheckBox(&parent);
    auto *bar = new QProgressBar(&parent);
    auto *scroll = new QScrollBar(&parent);
    MacStyle *style = MacStyle::SetOn(box);
    // QWidget::setStyle takes no ownership, so the style is made a child of its widget and is
    // deleted with it.
    EXPECT_EQ(style->parent(), box);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_ButtonDefaultIndicator), 0);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_DefaultFrameWidth), 2);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_HeaderMargin), 2);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_ComboBoxFrameWidth), 8);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing), 16);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box), 16);
    EXPECT_TRUE(box->testAttribute(Qt::WA_MacMiniSize));

    MacStyle::SetOn(scroll);
    // The returned extent is dropped: the query names the scroll bar, and the size attribute is
    // looked at only after it.
    scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    EXPECT_TRUE(scroll->testAttribute(Qt::WA_MacSmallSize));

    MacStyle::SetOn(bar);
    bar->resize(100, 12);
    bar->grab(); // draws the bar
    EXPECT_TRUE(bar->testAttribute(Qt::WA_MacMiniSize));
}

TEST(MacSplitter, HandleSizes)
{
    MacSplitter splitter;
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.setOrientation(Qt::Horizontal);
    // Handle 1 lies between the first and the second widget, which is why two are added above. The
    // cast fails if the splitter made a stock handle.
    auto *side = qobject_cast<MacSplitterHandle *>(splitter.handle(1));
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->sizeHint().width(), 1);
    // Measured against a stock handle of the same splitter, so the extra 3 pixels hold whatever
    // its handle width is. Both handles are on the stack and declared after the splitter: they are
    // destroyed first and leave its child list before it deletes its children.
    MacSplitterHandle stacked(Qt::Vertical, &splitter);
    QSplitterHandle plain(Qt::Vertical, &splitter);
    EXPECT_EQ(stacked.sizeHint().height(), plain.sizeHint().height() + 3);
    stacked.resize(50, 8);
    EXPECT_FALSE(stacked.grab().isNull());
}

// A name needs a quoted role and an http or https scheme, on separate lines or on one. The part
// after the last dot counts: org.mozilla.firefox gives firefox, while firefox-esr has no dot and
// stays whole. The third case contains both explorer and chrome and must give Internet Explorer.
// opera10 comes out as opera, and a last part made only of digits as nothing.
TEST(DefaultBrowser, HandlerLinesToNames)
{
    struct Case { QStringList lines; const char *name; };
    const QString http = QStringLiteral("LSHandlerURLScheme = http;");
    const Case cases[] = {
        {{QStringLiteral("LSHandlerRoleAll = \"org.mozilla.firefox\";"), http}, "firefox"},
        {{QStringLiteral("LSHandlerRoleAll = \"firefox-esr\";"), QStringLiteral("LSHandlerURLScheme = https;")},
         "firefox-esr"},
        {{QStringLiteral("LSHandlerRoleAll = \"com.microsoft.explorerchrome\"; ") + http}, "Internet Explorer"},
        {{QStringLiteral("LSHandlerRoleAll = \"com.google.chrome\";"), http}, "Google Chrome"},
        {{QStringLiteral("LSHandlerRoleAll = \"org.opera.opera10\";"), http}, "opera"},
        {{QStringLiteral("LSHandlerRoleAll = \"app.2024\";"), http}, ""},
        {{QStringLiteral("LSHandlerRoleAll = no quotes;"), http}, ""},
        {{QStringLiteral("LSHandlerContentType = x;"), http}, ""},
        {{QStringLiteral("LSHandlerRoleAll = \"a.b\";")}, ""},
        {{}, ""},
    };
    // Qt treats null and empty strings as equal, so "" stands for either when no name is found.
    for (const Case &c : cases)
        EXPECT_EQ(DefaultBrowser::FromHandlerLines(c.lines), QString::fromLatin1(c.name)) << c.name;
    EXPECT_EQ(DefaultBrowser::VersionFromLines({QStringLiteral("ProductVersion:\t10.6.8")}), QStringLiteral("10.6.8"));
    EXPECT_EQ(DefaultBrowser::VersionFromLines({QStringLiteral("ProductVersion")}), QString());
    EXPECT_EQ(DefaultBrowser::VersionFromLines({}), QString());
}

TEST(LinuxSystemInfo, OsReleaseAndBrowserHandlerLines)
{
    // Of the six lines three are kept: the comment, the line without '=' and the one without a key
    // are skipped. Either kind of quote is removed, and \" inside a value becomes a plain quote.
    const auto values = LinuxSystemInfo::ParseOsRelease(QStringLiteral(
        "# comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID='12'\nPRETTY_NAME=\"Say \\\"hi\\\"\"\nbroken line\n=x\n"));
    EXPECT_EQ(values.value(QStringLiteral("NAME")), QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(values.value(QStringLiteral("VERSION_ID")), QStringLiteral("12"));
    EXPECT_EQ(values.value(QStringLiteral("PRETTY_NAME")), QStringLiteral("Say \"hi\""));
    EXPECT_EQ(values.size(), 3);

    // The trailing newline and the .desktop suffix must both go before the name is looked up.
    EXPECT_EQ(DefaultBrowser::FromHandlerLines(LinuxSystemInfo::HandlerLinesForDesktopId(
                  QStringLiteral("firefox-esr.desktop\n"))),
              QStringLiteral("firefox-esr"));
    EXPECT_EQ(DefaultBrowser::FromHandlerLines(LinuxSystemInfo::HandlerLinesForDesktopId(
                  QStringLiteral("org.chromium.Chromium.desktop"))),
              QStringLiteral("Chromium"));
    EXPECT_TRUE(LinuxSystemInfo::HandlerLinesForDesktopId(QStringLiteral(".desktop")).isEmpty());
}

TEST(PropertyList, ReadsTheShippedListAndRoundTrips)
{
    // The mail address below is what shows that the list was read: QSettings also reports NoError
    // for an absent file, and an absent ProductType would read as 0 too.
    QSettings shipped(QStringLiteral(PHOTO_BUILD_SHARE_DIR "/DravineQuindlemarchPhotoforMac.plist"),
                      PropertyListFormat::Format());
    EXPECT_EQ(shipped.status(), QSettings::NoError);
    EXPECT_EQ(shipped.value(QStringLiteral("ProductType")).toInt(), 0);
    EXPECT_EQ(shipped.value(QStringLiteral("EmailToSupport")).toString(), QStringLiteral("support@dravine.example"));

    QBuffer buffer;
    buffer.setData(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>Name</key><string>A &amp; B</string><key>Count</key><integer>42</integer>"
        "<key>On</key><true/><key>Ratio</key><real>1.5</real>"
        "<key>Blob</key><data>AAEC</data><key>List</key><array><string>x</string><integer>2</integer></array>"
        "<key>Group</key><dict><key>Inner</key><string>v</string></dict>"
        "</dict></plist>");
    // The data must be set before opening, because an open QBuffer ignores setData.
    buffer.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    ASSERT_TRUE(PropertyListFormat::Read(buffer, map));
    EXPECT_EQ(map.value(QStringLiteral("Name")).toString(), QStringLiteral("A & B"));
    EXPECT_EQ(map.value(QStringLiteral("Count")).toLongLong(), 42);
    EXPECT_TRUE(map.value(QStringLiteral("On")).toBool());
    EXPECT_EQ(map.value(QStringLiteral("Ratio")).toDouble(), 1.5);
    // The length is given because the first byte is zero and would otherwise end the array at
    // once.
    EXPECT_EQ(map.value(QStringLiteral("Blob")).toByteArray(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(map.value(QStringLiteral("List")).toList().size(), 2);
    // A nested dict is flattened with the slash QSettings uses for groups, whereas an array stays
    // one list value.
    EXPECT_EQ(map.value(QStringLiteral("Group/Inner")).toString(), QStringLiteral("v"));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(PropertyListFormat::Write(out, map));
    QBuffer back;
    back.setData(out.data());
    back.open(QIODevice::ReadOnly);
    QSettings::SettingsMap again;
    ASSERT_TRUE(PropertyListFormat::Read(back, again));
    EXPECT_EQ(again, map);
}

TEST(PropertyList, RefusesMalformedOrTooDeepInput)
{
    const QByteArray bad[] = {
        "not xml at all",
        "<plist><array/></plist>",
        "<plist><dict><string>value without key</string></dict></plist>",
        "<plist><dict><key>a</key><string>unterminated</dict></plist>",
    };
    for (const QByteArray &data : bad) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QSettings::SettingsMap map;
        EXPECT_FALSE(PropertyListFormat::Read(buffer, map)) << data.constData();
    }
    // Opens 200 more dicts inside the outer one and closes none, so the reader meets the nesting
    // before the input ends.
    QByteArray deep = "<plist><dict>";
    for (int i = 0; i < 200; ++i)
        deep += "<key>k</key><dict>";
    QBuffer buffer;
    buffer.setData(deep);
    buffer.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    EXPECT_FALSE(PropertyListFormat::Read(buffer, map));
}
