// The advanced settings: the sector-range page tied to its slider, the range
// it hands to the scan, and the file-type tables.

#include "SettingsTestEnv.h"

#include "app/settings/AdvanceSettingsDlg.h"
#include "app/settings/FileListWidget.h"
#include "app/settings/FileTypeIcons.h"
#include "app/settings/SelectRegionWidget.h"
#include "widgets/LongSpinBox.h"
#include "widgets/SpanSlider.h"

#include <QCheckBox>
#include <QPushButton>
#include <QFontMetrics>
#include <QStyle>
#include <QTableWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>

namespace {

// Drives the range page and the file-type tables as a user would and checks what they leave in the
// shared app object. A test sets the device's range there, fills a page or opens the dialog,
// changes boxes, sliders or rows, and applies them with ValidateRange, ApplyFileTypeSelection or
// the OK button. Then it reads back ScanRange, CompleteRangeSelected and the header lists, or runs
// a raw scan to see their effect. The range must be set before a page is filled, since the page
// takes its values from app. Ranges in app end one past the last sector, while the page shows the
// last sector itself, so expected values often differ by one.
class AdvanceSettings : public SettingsTestEnv
{
protected:
    // Puts app in the state of a newly chosen source: the range to scan equals the device's range
    // and counts as complete. The second argument is the exclusive end, so SetDevice(63, 1000)
    // covers sectors 63 to 999. Calling it again drops a narrowed range, which the tests use to
    // get back to the complete one.
    void SetDevice(quint64 first, quint64 last)
    {
        app.DeviceRange[0] = app.ScanRange[0] = first;
        app.DeviceRange[1] = app.ScanRange[1] = last;
        app.CompleteRangeSelected = true;
    }

    // Looks a type up by the extension in column 1 and returns the item of column 0, the one that
    // carries the check box. The comparison is case-sensitive and the first match wins. The result
    // is null when no row matches, so callers assert it before use.
    static QTableWidgetItem *Row(const FileListWidget &page, FileListWidget::GroupIndex g, const QString &ext)
    {
        QTableWidget *t = page.GroupAt(g).Table;
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, 1)->text() == ext)
                return t->item(r, 0);
        return nullptr;
    }
};

TEST_F(AdvanceSettings, SliderAndSpinBoxesStayTied)
{
    // 2^44 bytes in sectors of 512 make 2^35, so this is 34359738373. That is beyond 32 bits: a
    // box or slider that kept its value in an int would cut it off and fail below.
    const quint64 last = (quint64(16) << 40) / 512 + 5; // a 16 TiB disk and a few sectors
    SetDevice(0, last);
    SelectRegionWidget page(app, nullptr);
    page.SetSectorRange(FsClassCode::HfsPlusOrNone);
    // The page shows and takes sectors: the ending sector is the last one
    // of the range.
    const auto end = qint64(last) - 1;
    EXPECT_EQ(page.Slider->LowerValue(), 0);
    EXPECT_EQ(page.Slider->UpperValue(), end);
    EXPECT_EQ(page.EndingSectorSpinBox->Value(), end);

    // One end is set through its box and the other through the slider, so the tie is checked in
    // both directions.
    page.StartingSectorSpinBox->SetValue(end - 5001);
    EXPECT_EQ(page.Slider->LowerValue(), end - 5001);
    page.Slider->SetUpperValue(end - 10);
    EXPECT_EQ(page.EndingSectorSpinBox->Value(), end - 10);
    // Typing moves the handle too.
    QLineEdit *edit = page.EndingSectorSpinBox->findChild<QLineEdit *>();
    ASSERT_TRUE(edit);
    // Selecting the old number first makes the first digit typed replace it instead of being added
    // to it.
    edit->selectAll();
    // Digit by digit the box passes through 3, 34, 343 and so on, values far below the starting
    // sector. These must not disturb the lower handle, whose value is still expected in
    // ScanRange[0] below.
    for (const QChar c : QString::number(end - 21)) {
        // The digit keys follow Key_0 in order, so adding the digit's value gives the key code.
        // The text argument is what the line edit inserts.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &key);
    }
    EXPECT_EQ(page.Slider->UpperValue(), end - 21);

    // Storing turns the last sector into an exclusive end: the box shows end - 21 and ScanRange[1]
    // becomes end - 20.
    page.ValidateRange();
    EXPECT_EQ(app.ScanRange[0], quint64(end - 5001));
    EXPECT_EQ(app.ScanRange[1], quint64(end - 20));
    EXPECT_FALSE(app.CompleteRangeSelected);

    // A new opening shows the range in force, slider included, within the
    // device's bounds; a source chosen again shows its complete range.
    page.SetSectorRange(FsClassCode::HfsPlusOrNone);
    EXPECT_EQ(page.Slider->LowerValue(), end - 5001);
    EXPECT_EQ(page.StartingSectorSpinBox->Value(), end - 5001);
    EXPECT_EQ(page.Slider->UpperValue(), end - 21);
    EXPECT_EQ(page.Slider->Minimum(), 0);
    EXPECT_EQ(page.Slider->Maximum(), end);
    SetDevice(0, last);
    page.SetSectorRange(FsClassCode::HfsPlusOrNone);
    EXPECT_EQ(page.Slider->LowerValue(), 0);
    EXPECT_EQ(page.StartingSectorSpinBox->Value(), 0);
    EXPECT_EQ(page.Slider->UpperValue(), end);
}

// A user who narrowed the range and opens the page again to check it sees
// the range in force, the device's bounds as the limits of the boxes and
// the slider; OK then keeps that range (it took the complete range before).
// Also for a range counted in allocation blocks, shown in sectors.
TEST_F(AdvanceSettings, TheRegionPageShowsTheRangeInForceOnEveryVisit)
{
    // One row is a device, the range typed on the page and the range expected in app. Typed values
    // are sectors, while the device's and the stored values are in the device range's own units,
    // which may be blocks.
    struct Case
    {
        const char *what;
        SectorRangeChoice::Blocks blocks;
        quint64 deviceEnd; // in the device range's units
        qint64 start;      // sectors typed
        qint64 end;
        quint64 scanStart; // the range taken, in the device range's units
        quint64 scanEnd;
    };
    // In the second row block n starts at sector 2048 + 8n. Sector 2048 + 80 therefore starts
    // block 10, and sector 2048 + 799 is the last one of block 99, which makes the exclusive end
    // 100. The first row has no block conversion, so only the end moves by one, from 5999 to 6000.
    const Case cases[] = {
        {"sectors", {}, 8000, 100, 5999, 100, 6000},
        {"blocks of 8 sectors from sector 2048", {2048, 8}, 1000, 2048 + 80, 2048 + 799, 10, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AdvanceSettingsDlg dialog(app);
        // The device is set after the dialog is built, so the range has to be read when the dialog
        // opens or the page is shown, not in the constructor.
        SetDevice(0, c.deviceEnd);
        // The limits are the device's bounds in sectors: 0 and 7999 for the first row, 2048 and
        // 10047 for the second (2048 + 8 * 1000 - 1).
        const qint64 first = qint64(SectorRangeChoice::SectorOf(c.blocks, 0));
        const qint64 last = qint64(SectorRangeChoice::SectorOf(c.blocks, c.deviceEnd)) - 1;
        dialog.OpenWithBothPages(FsClassCode::HfsPlusOrNone, nullptr, c.blocks);
        dialog.SelectRegionButton->click();
        SelectRegionWidget *page = dialog.RegionPageWidget;
        page->StartingSectorSpinBox->SetValue(c.start);
        page->EndingSectorSpinBox->SetValue(c.end);
        dialog.OkButton->click();
        // These are assertions because the second opening below is meaningful only if the narrowed
        // range was really stored.
        ASSERT_EQ(app.ScanRange[0], c.scanStart);
        ASSERT_EQ(app.ScanRange[1], c.scanEnd);
        ASSERT_FALSE(app.CompleteRangeSelected);

        // Opened again, and the tab turned to twice.
        dialog.OpenWithBothPages(FsClassCode::HfsPlusOrNone, nullptr, c.blocks);
        // The second pass comes back from the file list, so a value that is right only on the
        // first showing of the page is noticed.
        for (int visit = 0; visit < 2; ++visit) {
            SCOPED_TRACE(visit);
            dialog.SelectRegionButton->click();
            EXPECT_EQ(page->StartingSectorSpinBox->Value(), c.start);
            EXPECT_EQ(page->EndingSectorSpinBox->Value(), c.end);
            EXPECT_EQ(page->Slider->LowerValue(), c.start);
            EXPECT_EQ(page->Slider->UpperValue(), c.end);
            // The limits must stay those of the device and not shrink to the narrowed range, or
            // the user could not widen the range again.
            for (LongSpinBox *box : {page->StartingSectorSpinBox, page->EndingSectorSpinBox}) {
                EXPECT_EQ(box->Minimum(), first);
                EXPECT_EQ(box->Maximum(), last);
            }
            EXPECT_EQ(page->Slider->Minimum(), first);
            EXPECT_EQ(page->Slider->Maximum(), last);
            dialog.FileListButton->click();
        }
        // Nothing was edited since the second opening, so OK has to convert the shown sectors back
        // to the very same stored range.
        dialog.OkButton->click();
        EXPECT_EQ(app.ScanRange[0], c.scanStart);
        EXPECT_EQ(app.ScanRange[1], c.scanEnd);
        EXPECT_FALSE(app.CompleteRangeSelected);
    }
}

TEST_F(AdvanceSettings, UnusableRangesWarnAndTakeTheCompleteRange)
{
    SelectRegionWidget page(app, nullptr);
    ModalWatcher watcher;
    // A device that does not start at 0 shows that the fallback is the device's own range and not
    // one counted from zero.
    SetDevice(63, 1000);
    page.SetSectorRange(FsClassCode::HfsPlusOrNone);
    page.StartingSectorSpinBox->SetValue(500);
    // The end lies one sector before the start, the nearest case of an inverted range. Both
    // numbers are inside the device, so their order alone makes the range unusable.
    page.EndingSectorSpinBox->SetValue(499);
    page.ValidateRange();
    EXPECT_EQ(app.ScanRange[0], 63u);
    EXPECT_EQ(app.ScanRange[1], 1000u);
    EXPECT_TRUE(app.CompleteRangeSelected);
    // The slider has to return to the complete range too, otherwise the page would show something
    // other than what is stored.
    EXPECT_EQ(page.Slider->LowerValue(), 63);
    EXPECT_EQ(page.Slider->UpperValue(), 999);

    SetDevice(2048, 4096);
    page.SetSectorRange(FsClassCode::ExFat);
    // 2400 is a usable start within 2048 to 4095. It is refused because of the file system alone,
    // as the second message says.
    page.StartingSectorSpinBox->SetValue(2400);
    page.ValidateRange();
    EXPECT_EQ(app.ScanRange[0], 2048u);
    EXPECT_TRUE(app.CompleteRangeSelected);
    // The refusal put the start back to 2048, so changing just the end is accepted for exFAT: 3200
    // is stored as 3201 and no message is added.
    page.EndingSectorSpinBox->SetValue(3200);
    page.ValidateRange();
    EXPECT_EQ(app.ScanRange[1], 3201u);
    EXPECT_FALSE(app.CompleteRangeSelected);
    // The watcher gathers texts over the whole test. Two entries after three calls of
    // ValidateRange show that the last one passed without a message.
    EXPECT_EQ(watcher.texts, QStringList({"Invalid range selected.",
                                          "Do not change the starting sector in case of exFAT."}));
    EXPECT_EQ(watcher.informative,
              QStringList({"In case of invalid range, complete sectors will be selected by default.",
                           "Doing so will reset the default values and complete range will be selected."}));
}

// The ending sector is the last sector of the range: a disk of 131072
// sectors ends at 131071, and OK with it takes the whole disk. A start typed
// below a volume's first sector stays in its box when the box loses the
// focus, and OK says the range cannot be used, rather than the box
// replacing it in silence.
TEST_F(AdvanceSettings, TheLastSectorIsShownAndAStartBelowTheFirstIsRefusedAloud)
{
    SelectRegionWidget page(app, nullptr);
    ModalWatcher watcher;
    SetDevice(0, 131072);
    page.SetSectorRange(FsClassCode::HfsPlusOrNone);
    EXPECT_EQ(page.EndingSectorSpinBox->Value(), 131071);
    EXPECT_EQ(page.EndingSectorSpinBox->Maximum(), 131071);
    EXPECT_EQ(page.Slider->UpperValue(), 131071);
    // OK on an untouched page must count as the complete range: 131071 goes back to 131072, the
    // flag stays set and no message appears.
    page.ValidateRange();
    EXPECT_EQ(app.ScanRange[0], 0u);
    EXPECT_EQ(app.ScanRange[1], 131072u);
    EXPECT_TRUE(app.CompleteRangeSelected);
    EXPECT_TRUE(watcher.texts.isEmpty());

    SetDevice(2048, 6144);
    page.SetSectorRange(FsClassCode::Fat);
    QLineEdit *edit = page.StartingSectorSpinBox->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    // The number is typed with key events because the text left in the box is what matters here,
    // and it is below the box's lowest value of 2048.
    edit->selectAll();
    for (const QChar c : QStringLiteral("100")) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &key);
    }
    // Both the inner line edit and the spin box around it are told that the focus is gone, since
    // either of them could be the one to correct the text.
    for (QWidget *w : std::initializer_list<QWidget *>{edit, page.StartingSectorSpinBox}) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }
    // CleanText is compared because it shows the characters still in the box, which a corrected
    // number would have replaced.
    EXPECT_EQ(page.StartingSectorSpinBox->CleanText(), "100");
    page.ValidateRange();
    EXPECT_EQ(watcher.texts, QStringList({"Invalid range selected."}));
    EXPECT_EQ(app.ScanRange[0], 2048u);
    EXPECT_EQ(app.ScanRange[1], 6144u);
    EXPECT_TRUE(app.CompleteRangeSelected);
    EXPECT_EQ(page.StartingSectorSpinBox->CleanText(), "2048");
}

// The range chosen in the dialog is the range the raw scan reads.
TEST_F(AdvanceSettings, ScanAfterChoosingASubRangeFindsOnlyFilesInsideIt)
{
    const QString image = fixturePath(QStringLiteral("raw_media.img"));
    const QVector<FixturePlacement> placements = fixturePlacements(QStringLiteral("raw_media.tsv"));
    ASSERT_FALSE(placements.isEmpty());
    // The scan counts in sectors of 512 bytes, and a trailing part of a sector in the image is
    // dropped by the division.
    const quint64 sectors = quint64(QFileInfo(image).size()) / 512;
    SetDevice(0, sectors);
    // The scan of the whole image is the yardstick: below, only files found here are expected from
    // the narrowed scan, so a file the scanner does not find at all is no failure.
    const QList<quint64> everything = ScanFinds(image, app.ScanRange[0], app.ScanRange[1]);

    AdvanceSettingsDlg dialog(app);
    ModalWatcher watcher;
    dialog.OpenWithBothPages(FsClassCode::HfsPlusOrNone, nullptr);
    dialog.SelectRegionButton->click();
    // The sectors typed are the sectors scanned.
    const quint64 lo = 160;
    const quint64 hi = 307;
    // The start goes in through the box and the end through the slider, so both kinds of control
    // have to reach ScanRange.
    dialog.RegionPageWidget->StartingSectorSpinBox->SetValue(lo);
    dialog.RegionPageWidget->Slider->SetUpperValue(hi - 1); // the last sector scanned
    dialog.OkButton->click();
    EXPECT_TRUE(watcher.texts.isEmpty());
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(app.ScanRange[0], lo);
    ASSERT_EQ(app.ScanRange[1], hi);
    EXPECT_FALSE(app.CompleteRangeSelected);

    const QList<quint64> inside = ScanFinds(image, app.ScanRange[0], app.ScanRange[1]);
    // Without any finds the loop below would pass without checking anything.
    ASSERT_FALSE(inside.isEmpty());
    for (quint64 s : inside) {
        EXPECT_GE(s, lo);
        EXPECT_LT(s, hi);
    }
    int whole = 0;
    for (const FixturePlacement &p : placements) {
        const quint64 first = quint64(p.offset) / 512;
        // The end is rounded up to a whole sector. A file at byte 81920 with 1000 bytes starts in
        // sector 160, and (81920 + 1000 + 511) / 512 gives 162, one past its last sector 161.
        const quint64 end = (quint64(p.offset) + quint64(p.size) + 511) / 512;
        // A file counts as expected only when it lies wholly inside the range. One that starts
        // inside and runs past hi is tested neither here nor below, because its result is left
        // open.
        if (first >= lo && end <= hi && everything.contains(first)) {
            EXPECT_TRUE(inside.contains(first)) << qPrintable(p.source);
            ++whole;
        }
        if (first < lo || first >= hi) {
            EXPECT_FALSE(inside.contains(first)) << qPrintable(p.source);
        }
    }
    // Guards against a fixture or range in which hardly any file meets the condition, which would
    // leave the test with little to prove.
    EXPECT_GE(whole, 5);
}

TEST_F(AdvanceSettings, TypeTablesFoldAndTally)
{
    FileListWidget page(app, nullptr);
    page.InitFileLists();
    using G = FileListWidget;
    // The page is never shown, so isVisible would be false for each table. isVisibleTo asks
    // whether it would appear if the page did.
    EXPECT_TRUE(page.GroupAt(G::PhotoGroup).Table->isVisibleTo(&page));
    // The fixed part is 50 + 3 * 31 = 143, and one open table adds TableHeight. Opening another
    // group folds the first, so the height stays the same, and folding the open one leaves 143.
    EXPECT_EQ(page.ContentHeight(), 50 + 3 * 31 + G::TableHeight);
    page.GroupAt(G::AudioGroup).Button->click();
    EXPECT_FALSE(page.GroupAt(G::PhotoGroup).Table->isVisibleTo(&page));
    EXPECT_TRUE(page.GroupAt(G::AudioGroup).Table->isVisibleTo(&page));
    EXPECT_TRUE(page.GroupAt(G::AudioGroup).Button->isChecked());
    EXPECT_EQ(page.ContentHeight(), 50 + 3 * 31 + G::TableHeight);
    page.GroupAt(G::AudioGroup).Button->click();
    EXPECT_EQ(page.ContentHeight(), 50 + 3 * 31);
    EXPECT_FALSE(page.GroupAt(G::AudioGroup).Button->isChecked());

    // Rows sorted by name, one per type; ids 38 to 46 are not listed.
    QTableWidget *photos = page.GroupAt(G::PhotoGroup).Table;
    QStringList names;
    for (int r = 0; r < photos->rowCount(); ++r)
        names << photos->item(r, 0)->text();
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    QTableWidget *video = page.GroupAt(G::VideoGroup).Table;
    QSet<int> ids;
    for (int r = 0; r < video->rowCount(); ++r) {
        // Column 3 holds the type id as text.
        const int id = video->item(r, 3)->text().toInt();
        EXPECT_FALSE(id >= 38 && id <= 46) << id;
        EXPECT_FALSE(ids.contains(id)) << id;
        ids.insert(id);
    }
    EXPECT_EQ(photos->item(0, 2)->text(), "Exact Size");

    // One row off: the group box shows part; all off: unchecked; the group box on: all.
    QTableWidgetItem *gif = Row(page, G::PhotoGroup, "GIF");
    ASSERT_TRUE(gif);
    // Starting with the whole group on makes sure that the partial state below comes from the one
    // row switched off.
    page.SetGroupChecked(G::PhotoGroup, true);
    EXPECT_EQ(page.GroupAt(G::PhotoGroup).CheckBox->checkState(), Qt::Checked);
    gif->setCheckState(Qt::Unchecked);
    EXPECT_EQ(page.GroupAt(G::PhotoGroup).CheckBox->checkState(), Qt::PartiallyChecked);
    page.SetGroupChecked(G::PhotoGroup, false);
    EXPECT_EQ(page.GroupTally(G::PhotoGroup), Qt::Unchecked);
    // SetGroupChecked reaches the shared header list at once, before ApplyFileTypeSelection is
    // called.
    for (const auto &h : std::as_const(app.HeaderList))
        if (h->Group == HeaderGroup::Photo) {
            EXPECT_EQ(h->Enabled, 0);
        }
    page.GroupAt(G::PhotoGroup).CheckBox->click();
    EXPECT_EQ(page.GroupTally(G::PhotoGroup), Qt::Checked);

    // Id 37 carries 38 to 46 along into both lists when applied.
    QTableWidgetItem *movie = nullptr;
    for (int r = 0; r < video->rowCount(); ++r)
        if (video->item(r, 3)->text() == "37")
            movie = video->item(r, 0);
    if (movie) {
        movie->setCheckState(Qt::Unchecked);
        // The tallies come back by group, with video at index 2. If the unchecked row is the
        // group's only one, the group is off instead of partly on.
        const auto tallies = page.ApplyFileTypeSelection();
        EXPECT_EQ(tallies[2], video->rowCount() > 1 ? Qt::PartiallyChecked : Qt::Unchecked);
        for (const auto &h : std::as_const(app.CheckedHeaderList))
            if (h->TypeId >= 37 && h->TypeId <= 46) {
                EXPECT_EQ(h->Enabled, 0) << int(h->TypeId);
            }
    }
}

// At the dialog's own size the kind and size columns are as wide as their
// texts and the name column takes the rest of the row: the names of the
// usual length show whole (check box, icon and text), and every name, a
// longer one elided too, is told whole in its tooltip.
TEST_F(AdvanceSettings, TypeNamesShowWhole)
{
    FileListWidget page(app, nullptr);
    page.InitFileLists();
    using G = FileListWidget;
    int rows = 0;
    int whole = 0;
    QStringList shown;
    for (G::GroupIndex g : {G::PhotoGroup, G::AudioGroup, G::VideoGroup}) {
        QTableWidget *table = page.GroupAt(g).Table;
        const QStyle *style = table->style();
        // Qt's common style puts this margin on both sides of each part of an item. Check box,
        // icon and text are three parts, hence the six margins below.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        const int around = table->iconSize().width() + style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, table)
                           + 6 * margin;
        for (int r = 0; r < table->rowCount(); ++r) {
            QTableWidgetItem *name = table->item(r, 0);
            EXPECT_EQ(name->toolTip(), name->text());
            // This is the full width the cell needs. A name wider than its column is drawn
            // shortened and is not counted as whole.
            const int needed = QFontMetrics(name->font()).horizontalAdvance(name->text()) + around;
            if (needed <= table->columnWidth(0)) {
                shown << name->text();
                ++whole;
            }
            ++rows;
        }
        EXPECT_GE(table->columnWidth(2), table->fontMetrics().horizontalAdvance("Exact Size")) << int(g);
        int used = 0;
        for (int c = 0; c < 3; ++c)
            used += table->columnWidth(c);
        // The three columns plus the room for the vertical scroll bar must fill the table exactly,
        // leaving neither a gap nor a need to scroll sideways.
        EXPECT_EQ(used, table->width() - style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table)) << int(g);
    }
    EXPECT_GT(rows, 20);
    // At least nine names in ten must fit, written without a division: with 30 rows, 27 are
    // needed.
    EXPECT_GE(whole * 10, rows * 9) << whole << " of " << rows;
    EXPECT_TRUE(shown.contains("Canon CRW RAW image (CIFF)")) << qPrintable(shown.join(", "));
}

TEST_F(AdvanceSettings, UncheckingATypeRemovesItsFindsFromTheNextScan)
{
    const QString image = fixturePath(QStringLiteral("raw_media.img"));
    const quint64 sectors = quint64(QFileInfo(image).size()) / 512;
    SetDevice(0, sectors);
    // Byte offsets in the image turned into sectors: 84480 / 512 is 165 and 91136 / 512 is 178.
    const quint64 gifSector = 84480 / 512;
    const quint64 bmpSector = 91136 / 512;
    QList<quint64> finds = ScanFinds(image, 0, sectors);
    // Both files must be found before the change, or their absence or presence afterwards would
    // say nothing about it.
    ASSERT_TRUE(finds.contains(gifSector));
    ASSERT_TRUE(finds.contains(bmpSector));

    AdvanceSettingsDlg dialog(app);
    dialog.OpenWithBothPages(FsClassCode::HfsPlusOrNone, nullptr);
    QTableWidgetItem *gif = Row(*dialog.FileListPageWidget, FileListWidget::PhotoGroup, "GIF");
    ASSERT_TRUE(gif);
    QList<Qt::CheckState> applied;
    QObject::connect(&dialog, &AdvanceSettingsDlg::FileTypesApplied, &dialog,
            [&](Qt::CheckState photo, Qt::CheckState, Qt::CheckState) { applied << photo; });
    gif->setCheckState(Qt::Unchecked);
    // OK is what applies the row's new state. FileTypesApplied must come exactly once and report
    // the photo group as partly checked.
    dialog.OkButton->click();
    EXPECT_EQ(applied, QList<Qt::CheckState>({Qt::PartiallyChecked}));
    // The same sectors are scanned again, so the unchecked type is the one thing that differs. The
    // BMP shows that its group still works.
    finds = ScanFinds(image, 0, sectors);
    EXPECT_FALSE(finds.contains(gifSector));
    EXPECT_TRUE(finds.contains(bmpSector));
    // The range page was not touched, so OK for the file types must leave the complete range as it
    // is.
    EXPECT_EQ(app.ScanRange[1], sectors);
    EXPECT_TRUE(app.CompleteRangeSelected);
}

TEST_F(AdvanceSettings, PagesSwitchAndReturnChangesNothing)
{
    AdvanceSettingsDlg dialog(app);
    SetDevice(0, 8000);
    dialog.OpenWithBothPages(FsClassCode::HfsPlusOrNone, nullptr);
    EXPECT_TRUE(dialog.FileListButton->isChecked());
    EXPECT_EQ(dialog.size(), QSize(427, 515));
    // Return must not press OK by way of a default button, which would close the window.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &key);
    EXPECT_TRUE(dialog.isVisible());
    dialog.SelectRegionButton->click();
    EXPECT_TRUE(dialog.SelectRegionButton->isChecked());
    EXPECT_FALSE(dialog.FileListButton->isChecked());
    EXPECT_EQ(dialog.size(), QSize(427, 365));
    // The range page keeps what was chosen on it while the other page is shown.
    dialog.RegionPageWidget->StartingSectorSpinBox->SetValue(10);
    dialog.FileListButton->click();
    dialog.SelectRegionButton->click();
    EXPECT_EQ(dialog.RegionPageWidget->StartingSectorSpinBox->Value(), 10);

    // This opening hides the page buttons and makes the window lower. The full opening after it
    // has to undo both, as the same dialog object serves the two.
    dialog.OpenRegionPageOnly(FsClassCode::Fat, nullptr);
    EXPECT_FALSE(dialog.FileListButton->isVisible());
    EXPECT_FALSE(dialog.AddFileTypeButton->isVisible());
    EXPECT_EQ(dialog.size(), QSize(427, 345));
    dialog.OpenWithBothPages(FsClassCode::Fat, nullptr);
    EXPECT_TRUE(dialog.FileListButton->isVisible());
    EXPECT_EQ(dialog.size(), QSize(427, 515));
}

// Escape, pressed in a field of the page, closes the window as OK does, from
// either opening: the range typed is stored for the opener, the file types
// of the full opening are applied.
TEST_F(AdvanceSettings, EscapeClosesTheWindowAsOkDoes)
{
    SetDevice(0, 8000);
    QMainWindow opener;
    opener.show();
    AdvanceSettingsDlg dialog(app);
    QList<QWidget *> stored;
    int applied = 0;
    QObject::connect(&dialog, &AdvanceSettingsDlg::RangeStored, &dialog, [&](QWidget *w) { stored << w; });
    QObject::connect(&dialog, &AdvanceSettingsDlg::FileTypesApplied, &dialog,
                     [&](Qt::CheckState, Qt::CheckState, Qt::CheckState) { ++applied; });
    for (const bool bothPages : {true, false}) {
        SCOPED_TRACE(bothPages ? "both pages" : "range page");
        // The same dialog is used for both openings, so what the first pass recorded is dropped
        // before the second.
        stored.clear();
        applied = 0;
        if (bothPages) {
            dialog.OpenWithBothPages(FsClassCode::HfsPlusOrNone, &opener);
            dialog.SelectRegionButton->click();
        } else {
            dialog.OpenRegionPageOnly(FsClassCode::HfsPlusOrNone, &opener);
        }
        ASSERT_TRUE(dialog.isVisible());
        dialog.RegionPageWidget->StartingSectorSpinBox->SetValue(100);
        QLineEdit *edit = dialog.RegionPageWidget->StartingSectorSpinBox->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes to the inner line edit and not to the dialog. It has to travel up through
        // the parents, as it would from a field with the focus.
        QApplication::sendEvent(edit, &escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(app.ScanRange[0], 100u);
        // Only the start was changed, so the end must still be the device's 8000.
        EXPECT_EQ(app.ScanRange[1], 8000u);
        EXPECT_FALSE(app.CompleteRangeSelected);
        EXPECT_EQ(stored, QList<QWidget *>({&opener}));
        // The opening with the range page alone shows no file types and must not announce any.
        EXPECT_EQ(applied, bothPages ? 1 : 0);
    }
}

TEST(FileTypeIcons, TablesDifferInThreeIds)
{
    using T = FileTypeIcons::Table;
    // These ids have no picture of their own and get the general one.
    for (uint id : {110u, 200u, 255u})
        EXPECT_EQ(FileTypeIcons::PicturePath(id, T::HeaderList), ":/images/img_FileInfo.png");
    EXPECT_EQ(FileTypeIcons::PicturePath(37, T::HeaderList), ":/images/img_FileInfo.png");
    EXPECT_EQ(FileTypeIcons::PicturePath(37, T::FileTypeSelection), ":/images/mov.png");
    EXPECT_EQ(FileTypeIcons::PicturePath(46, T::HeaderList), ":/images/mov.png");
    EXPECT_EQ(FileTypeIcons::PicturePath(46, T::FileTypeSelection), ":/images/img_FileInfo.png");
    EXPECT_EQ(FileTypeIcons::PicturePath(94, T::HeaderList), ":/images/img_m4r.png");
    EXPECT_EQ(FileTypeIcons::PicturePath(94, T::FileTypeSelection), ":/images/img_M4Ricon.png");
    for (uint id : {23u, 24u, 62u, 63u, 102u, 105u, 106u})
        EXPECT_EQ(FileTypeIcons::PicturePath(id, T::HeaderList), ":/images/mp3.png");
    // Every picture is in the resources.
    for (uint id = 0; id < 256; ++id)
        for (T t : {T::HeaderList, T::FileTypeSelection}) {
            EXPECT_TRUE(QFile::exists(FileTypeIcons::PicturePath(id, t))) << id;
            EXPECT_FALSE(FileTypeIcons::Icon(id, t).isNull());
        }
}

} // namespace
