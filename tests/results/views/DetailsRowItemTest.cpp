#include "device/FormatSizeText.h"
#include "results/views/DetailsRowItem.h"

#include <QIcon>
#include <QPixmap>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

DetailsRowItem *NamedRow(const QString &name, qint64 id)
{
    auto *row = new DetailsRowItem;
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    row->SetTexts(name, QStringLiteral("File"), id, 1, 0);
    row->SetSize(false, quint64(id));
    return row;
}

QList<QTreeWidgetItem *> Shown(const QTreeWidget &view)
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        rows << view.topLevelItem(i);
    return rows;
}

} // namespace

// The column widths pick the longest size texts by a count that does not
// make the text: it must agree with the text at every rounding edge.
TEST(DetailsRowItem, SizeTextLengthAgreesWithTheText)
{
    std::vector<quint64> sizes = {0, 1, 511, 512, 1023, 1024, 1025, 1536, 10239, 10240, 102400, 1048575};
    for (int shift : {10, 20, 30}) {
        const quint64 unit = quint64(1) << shift;
        for (quint64 whole : {1ull, 2ull, 9ull, 10ull, 99ull, 100ull, 999ull, 1000ull, 1023ull, 999999ull, 1000000ull})
            for (quint64 rest : {0ull, 1ull, unit / 2, unit / 10, unit / 100, unit / 100 + 1, unit - 1, unit - 2,
                                 unit * 99 / 100, unit * 995 / 1000, unit * 9995 / 10000, unit * 99999 / 100000})
                sizes.push_back(whole * unit + rest);
    }
    // Every byte count of a few wholes of each unit, then spread at random.
    for (quint64 b = 1000; b < 40000; ++b)
        sizes.push_back(b);
    for (quint64 b = (quint64(999) << 20) - 3000; b < (quint64(1000) << 20) + 3000; ++b)
        sizes.push_back(b);
    std::mt19937_64 random(20101);
    for (int i = 0; i < 60000; ++i)
        sizes.push_back(random() >> (random() % 40 + 20));
    int wrong = 0;
    for (quint64 bytes : sizes) {
        const qsizetype expected = SizeText(bytes, 8).size();
        if (DetailsRowItem::SizeTextLength(bytes) != expected && ++wrong <= 5)
            ADD_FAILURE() << bytes << " bytes: \"" << qPrintable(SizeText(bytes, 8)) << "\" counted as "
                          << DetailsRowItem::SizeTextLength(bytes);
    }
    EXPECT_EQ(wrong, 0);
}

// Names sort as their case-folded texts, in both directions, equal ones
// keeping the order they were added in; non-ASCII names fold whole. Rows
// ranked by name beforehand (as a fill does) sort the same, however sorted
// again later.
TEST(DetailsRowItem, NameOrderIsTheCaseFoldedOrder)
{
    const QStringList names = {"b.jpg",       "A.jpg",     "a.JPG",      "Straße.jpg", "STRASSE.jpg",
                               "éclair.jpg",  "Eclair.jpg", "É.jpg",      "img_10.jpg", "IMG_1.jpg",
                               "IMG_1",       "_x",        "Zeta",       "zeta",       "[a]",
                               "ΣΊΣΥΦΟΣ.jpg", "σίσυφος.JPG", "",          "a",          "A",
                               "IMG_20230101_120000_1.jpg", "img_20230101_120000_10.jpg",
                               "IMG_20230101_120000_1.JPG", "IMG_20230101_1200é0.jpg"};
    const auto expectedFor = [&](Qt::SortOrder order) {
        QStringList expected = names;
        std::stable_sort(expected.begin(), expected.end(), [&](const QString &a, const QString &b) {
            return order == Qt::AscendingOrder ? a.toCaseFolded() < b.toCaseFolded()
                                               : b.toCaseFolded() < a.toCaseFolded();
        });
        return expected;
    };
    const auto textsOf = [](const QList<QTreeWidgetItem *> &rows) {
        QStringList texts;
        for (const QTreeWidgetItem *row : rows)
            texts << row->text(0);
        return texts;
    };
    for (bool ranked : {false, true}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(std::string(ranked ? "ranked " : "") + (order == Qt::AscendingOrder ? "ascending" : "descending"));
            QTreeWidget view;
            view.setColumnCount(15);
            QList<QTreeWidgetItem *> rows;
            for (int i = 0; i < names.size(); ++i)
                rows << NamedRow(names.at(i), i + 1);
            if (ranked) {
                rows = DetailsRowItem::InNameOrder(rows, order);
                EXPECT_EQ(textsOf(rows), expectedFor(order));
            }
            view.addTopLevelItems(rows);
            view.sortByColumn(0, order);
            view.setSortingEnabled(true);
            EXPECT_EQ(textsOf(Shown(view)), expectedFor(order));
            // Sorted the other way: the stable order of what the view showed.
            const Qt::SortOrder other = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
            QStringList expected = textsOf(Shown(view));
            std::stable_sort(expected.begin(), expected.end(), [&](const QString &a, const QString &b) {
                return other == Qt::AscendingOrder ? a.toCaseFolded() < b.toCaseFolded()
                                                   : b.toCaseFolded() < a.toCaseFolded();
            });
            view.sortByColumn(0, other);
            EXPECT_EQ(textsOf(Shown(view)), expected);
        }
    }
}

// A row keeps its check state and icon itself until it joins a view; in the
// view a change is heard once, an unchanged value not at all, and a row
// taken out again keeps the latest state.
TEST(DetailsRowItem, CheckStateAndIconBeforeAndInAView)
{
    QTreeWidget view;
    view.setColumnCount(15);
    DetailsRowItem *row = NamedRow(QStringLiteral("a.jpg"), 7);
    DetailsRowItem *plain = NamedRow(QStringLiteral("b.jpg"), 8);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    row->setIcon(0, QIcon(pixmap));
    row->setCheckState(0, Qt::PartiallyChecked);
    EXPECT_EQ(row->checkState(0), Qt::PartiallyChecked);
    EXPECT_FALSE(row->icon(0).isNull());
    EXPECT_FALSE(plain->data(0, Qt::CheckStateRole).isValid());
    EXPECT_FALSE(plain->data(0, Qt::DecorationRole).isValid());

    view.addTopLevelItems({row, plain});
    QList<int> changed; // the columns of the changes heard
    QObject::connect(&view, &QTreeWidget::itemChanged, [&](QTreeWidgetItem *, int column) { changed << column; });
    const QModelIndex index = view.model()->index(0, 0);
    EXPECT_EQ(view.model()->data(index, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    row->setCheckState(0, Qt::PartiallyChecked);
    EXPECT_EQ(changed.count(), 0);
    row->setCheckState(0, Qt::Checked);
    EXPECT_EQ(changed, QList<int>({0}));
    EXPECT_EQ(view.model()->data(index, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // A click on the box goes through the model.
    view.model()->setData(index, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(row->checkState(0), Qt::Unchecked);
    EXPECT_EQ(changed, QList<int>({0, 0}));

    view.takeTopLevelItem(0);
    row->setCheckState(0, Qt::Checked);
    EXPECT_EQ(row->checkState(0), Qt::Checked);
    EXPECT_EQ(row->text(2), "7");
    EXPECT_EQ(DetailsRowItem::IdOf(row), 7);
    row->setText(2, QStringLiteral("9"));
    EXPECT_EQ(DetailsRowItem::IdOf(row), 9);
    delete row;
}

// A row keeps its dates packed: a field too large for the packing must not
// wrap into a real date (month 260 is not April), and real dates come back
// whole, as the record itself gives them.
TEST(DetailsRowItem, DatesKeptInTheRowAreTheRecordsDates)
{
    const auto record = [](int year, int month, int day, int hour, int minute, int second) {
        DATETIMEREC r;
        r.Year = quint16(year);
        r.Month = quint16(month);
        r.Day = quint16(day);
        r.Hour = quint16(hour);
        r.Minute = quint16(minute);
        r.Second = quint16(second);
        return r;
    };
    const DATETIMEREC cases[] = {
        record(2010, 3, 5, 14, 7, 0),   record(9999, 12, 31, 23, 59, 59), record(1000, 1, 1, 0, 0, 0),
        record(999, 3, 5, 14, 7, 0),    record(10000, 3, 5, 14, 7, 0),   record(2010, 13, 5, 14, 7, 0),
        record(2010, 260, 5, 14, 7, 0), record(2010, 3, 261, 14, 7, 0),  record(2010, 3, 5, 270, 7, 0),
        record(2010, 3, 5, 14, 263, 0), record(2010, 3, 5, 14, 7, 256),  record(2010, 0, 0, 0, 0, 0),
        record(2012, 2, 29, 12, 0, 0),  record(2011, 2, 29, 12, 0, 0),   record(65535, 65535, 65535, 65535, 65535, 65535),
    };
    for (const DATETIMEREC &r : cases) {
        SCOPED_TRACE(::testing::Message() << r.Year << "-" << r.Month << "-" << r.Day << " " << r.Hour << ":"
                                          << r.Minute << ":" << r.Second);
        QDateTime value;
        QString text;
        const bool real = DetailsRowItem::DateFromRecord(r, &value, &text);
        EXPECT_EQ(DetailsRowItem::UnpackDate(DetailsRowItem::PackDate(r)) == r, r.Month < 256 && r.Day < 256
                                                                                    && r.Hour < 256 && r.Minute < 256
                                                                                    && r.Second < 256);
        DetailsRowItem row;
        row.SetDates(&r, &r);
        EXPECT_EQ(row.text(7), real ? text : QString());
        EXPECT_EQ(row.text(8), real ? text : QString());
        EXPECT_EQ(row.data(12, Qt::DisplayRole), real ? QVariant(value) : QVariant());
        EXPECT_EQ(row.data(13, Qt::DisplayRole), real ? QVariant(value) : QVariant());
    }
}

// Rows share their kind texts: each still shows the one it was given,
// an empty one as empty and a missing one as missing.
TEST(DetailsRowItem, EachRowShowsItsOwnKind)
{
    const QString kinds[] = {QStringLiteral("File"), QStringLiteral("Deleted File"), QStringLiteral(""), QString(),
                             QStringLiteral("Folder"), QStringLiteral("File")};
    std::vector<std::unique_ptr<DetailsRowItem>> rows;
    for (const QString &kind : kinds) {
        rows.push_back(std::make_unique<DetailsRowItem>());
        rows.back()->SetTexts(QStringLiteral("a.jpg"), kind, 1, 2, 0);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariant shown = rows[i]->data(1, Qt::DisplayRole);
        EXPECT_EQ(shown.toString(), kinds[i]);
        EXPECT_EQ(shown.toString().isNull(), kinds[i].isNull());
        qsizetype low = -1, high = -1;
        ASSERT_TRUE(rows[i]->TextLengthBounds(1, &low, &high));
        EXPECT_EQ(low, kinds[i].size());
    }
}

// Many rows with few names, in both orders: rows of equal names (however
// cased) keep the order they were given in, as a stable sort keeps them.
TEST(DetailsRowItem, EqualNamesKeepTheirOrderAmongManyRows)
{
    const QStringList spellings = {"img.jpg", "IMG.JPG", "Img.jpg", "b.jpg", "B.JPG", "ä.jpg", "Ä.jpg",
                                   "a_very_long_name_past_sixteen_1.jpg", "A_VERY_LONG_NAME_PAST_SIXTEEN_1.jpg",
                                   "a_very_long_name_past_sixteen_2.jpg", ""};
    std::mt19937 random(7);
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < 500; ++i)
        rows << NamedRow(spellings.at(int(random() % quint32(spellings.size()))), i + 1);
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        SCOPED_TRACE(order == Qt::AscendingOrder ? "ascending" : "descending");
        QList<QTreeWidgetItem *> expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
            return order == Qt::AscendingOrder ? a->text(0).toCaseFolded() < b->text(0).toCaseFolded()
                                               : b->text(0).toCaseFolded() < a->text(0).toCaseFolded();
        });
        EXPECT_EQ(DetailsRowItem::InNameOrder(rows, order), expected);
    }
    qDeleteAll(rows);
}
