// The preferences window: its pages and settings keys, and file types added
// by hand and from samples, which the next raw scan then finds.

#include "SettingsTestEnv.h"

#include "app/settings/AddHeaderAdvancedWdgt.h"
#include "app/settings/AdvancePreference.h"
#include "app/settings/GeneralPreference.h"
#include "app/settings/ManuallyAddHeaderWdgt.h"
#include "app/settings/QPreferencesMainWindow.h"
#include "formats/UserHeaderCodec.h"
#include "widgets/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <functional>

namespace {

// Tests the preferences window from its widgets down to what it stores. Each test gets a new
// window built on the fixture's header store and app object, works its pages, and then reads the
// results from outside the window: ticks through a separate settings object, added types from the
// user header file. Added types are also tried with a raw scan of a made-up image, which must find
// their files. Messages are gathered by a ModalWatcher, which has to exist before the click that
// raises them.
class Preferences : public SettingsTestEnv
{
protected:
    // Held by pointer so that TearDown can destroy the window at a chosen moment, before the
    // environment it works on.
    std::unique_ptr<QPreferencesMainWindow> window;

    void SetUp() override
    {
        // The base class comes first, since the window is built from the store and app it
        // prepares.
        SettingsTestEnv::SetUp();
        window = std::make_unique<QPreferencesMainWindow>(Store(), app);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the window goes while the store's surroundings and app are still
        // there.
        window.reset();
        SettingsTestEnv::TearDown();
    }

    // Opens the settings on their own instead of asking the window, so a test sees what was stored
    // and not what a check box shows. Each call makes a new object.
    QSettings Store2() const
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vantrel", "VantrelPelorixPhotoRecoveryInfo");
    }

    // Fills the form for a type whose header is known, without adding it: the caller still has to
    // press AddNewHeaderButton. The unit is the index in the size box, 0 for KB and 1 for MB. The
    // header is written as hex bytes with one space between them and the offset in decimal, all as
    // text, so that wrong input can be typed too.
    void TypeByHand(const QString &name, const QString &ext, const QString &size, int unit, const QString &header,
                    const QString &offset)
    {
        window->ShowAddHeaderPage();
        window->AdvancePage->KnowRadioButton->click();
        ManuallyAddHeaderWdgt *form = window->AdvancePage->ManualWidget;
        form->SoftwareNameLineEdit->setText(name);
        form->FileExtensionLineEdit->setText(ext);
        form->MaxFileSizeLineEdit->setText(size);
        form->SizeComboBox->setCurrentIndex(unit);
        form->HeaderLineEdit->setText(header);
        form->AtOffsetLineEdit->setText(offset);
    }

    // Writes sample files that share the magic at the given offset but differ in the other
    // arguments handed to MadeUpFile, so the magic is what they have in common. The names depend
    // only on the number and the extension: a second call with the same extension writes the same
    // paths again, which the test for duplicates relies on.
    QStringList TenSamples(const QString &ext, const QByteArray &magic, int offset, int count = 10)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QStringLiteral("sample%1.%2").arg(i).arg(ext));
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(MadeUpFile(magic, offset, 300 + 37 * i, 100 + i));
            paths << path;
        }
        return paths;
    }
};

TEST_F(Preferences, PreviewKeysDefaultToTrueAndStoreAsBooleans)
{
    QSettings store = Store2();
    // The window built in SetUp must have written the defaults already, as value is called without
    // a default and would give an empty text for a key that is not there.
    for (const char *key : {"ShowThumbPreview", "ShowPreviewDuringScanning", "CovertThumbPreview"})
        EXPECT_EQ(store.value(key).toString(), "true") << key;
    EXPECT_TRUE(window->GeneralPage->ThumbPreviewCheckBox->isChecked());
    window->GeneralPage->ScannningPreviewCheckBox->setChecked(false);
    // Switching pages drops an unsaved tick.
    window->AddHeaderPageButton->click();
    window->PreviewPageButton->click();
    // The tick is back because the page is loaded from the stored settings when it is shown again.
    EXPECT_TRUE(window->GeneralPage->ScannningPreviewCheckBox->isChecked());
    window->GeneralPage->ScannningPreviewCheckBox->setChecked(false);
    window->show();
    // Closing is what stores the ticks. The window is shown first so that its being hidden
    // afterwards means something.
    window->close();
    EXPECT_FALSE(window->isVisible());
    QSettings after = Store2();
    // The type is checked as well as the value, since a text such as "false" would also convert to
    // a boolean.
    EXPECT_EQ(after.value("ShowPreviewDuringScanning").typeId(), QMetaType::Bool);
    EXPECT_FALSE(after.value("ShowPreviewDuringScanning").toBool());
    EXPECT_TRUE(after.value("ShowThumbPreview").toBool());
}

// Escape closes the window as Close does, from any page and from a field
// that has the focus: the Preview page's ticks are stored.
TEST_F(Preferences, EscapeClosesTheWindowAsCloseDoes)
{
    // The target is given as a function and not as a pointer because its page has to be opened
    // anew in each pass, after the window was closed by the pass before.
    struct Case
    {
        const char *where;
        std::function<QWidget *()> focus; // opens a page, gives the key's target the focus
    };
    const Case cases[] = {
        {"preview page",
         [&] {
             window->ShowGeneralPage();
             return static_cast<QWidget *>(window->GeneralPage->ThumbPreviewCheckBox);
         }},
        {"header typed by hand",
         [&] {
             window->ShowAddHeaderPage();
             window->AdvancePage->KnowRadioButton->click();
             return static_cast<QWidget *>(window->AdvancePage->ManualWidget->FileExtensionLineEdit);
         }},
        {"window itself",
         [&] {
             window->ShowGeneralPage();
             return static_cast<QWidget *>(window.get());
         }},
    };
    // The value changes with each pass: false, true, false. It always differs from what is stored
    // at that moment, the default of true included, so a pass in which Escape stores nothing
    // fails.
    bool tick = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        window->show();
        QWidget *target = c.focus();
        // Set after the page was opened, because showing a page reloads the ticks and would drop
        // it. In the second case the Preview page is not the one in front, and its tick must be
        // stored all the same.
        window->GeneralPage->ScannningPreviewCheckBox->setChecked(tick);
        target->setFocus();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &escape);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(Store2().value("ShowPreviewDuringScanning").toBool(), tick);
        tick = !tick;
    }
}

TEST_F(Preferences, PageButtonsAndTheAddHeaderButton)
{
    window->ShowGeneralPage();
    EXPECT_TRUE(window->PreviewPageButton->isChecked());
    // The window is not shown in this test, so visibility is asked relative to it.
    EXPECT_FALSE(window->AddNewHeaderButton->isVisibleTo(window.get()));
    window->ShowAddHeaderPage();
    EXPECT_TRUE(window->AddHeaderPageButton->isChecked());
    EXPECT_FALSE(window->PreviewPageButton->isChecked());
    EXPECT_TRUE(window->AddNewHeaderButton->isVisibleTo(window.get()));
    EXPECT_TRUE(window->AdvancePage->DonotKnowRadioButton->isChecked());
    // Tab 1 is Edit Header, where there is nothing to add, so the button goes away and returns
    // with tab 0.
    window->AdvancePage->tabWidget->setCurrentIndex(1);
    EXPECT_FALSE(window->AddNewHeaderButton->isVisibleTo(window.get()));
    window->AdvancePage->tabWidget->setCurrentIndex(0);
    EXPECT_TRUE(window->AddNewHeaderButton->isVisibleTo(window.get()));
    // The Update page is the other part's: present only when registered.
    EXPECT_EQ(window->UpdatePage != nullptr, WindowRegistry::Has(WindowSlot::UpdatePreferences));
    // The tool bar lays its buttons out only once shown: ask the button's action.
    auto *updateAction = qobject_cast<QAction *>(window->UpdatePageButton->property("toolBarAction").value<QObject *>());
    ASSERT_NE(updateAction, nullptr);
    EXPECT_EQ(updateAction->isVisible(), window->UpdatePage != nullptr);
}

// A type typed by hand and one found from ten samples of made-up formats:
// the next raw scan finds their files.
TEST_F(Preferences, TheHeaderAndOffsetLabelsSayTheirNumberBases)
{
    window->ShowAddHeaderPage();
    window->AdvancePage->KnowRadioButton->click();
    ManuallyAddHeaderWdgt *form = window->AdvancePage->ManualWidget;
    // The labels are found by their object names, so renaming them in the form breaks this test.
    auto *header = form->findChild<QLabel *>(QStringLiteral("label_7"));
    auto *offset = form->findChild<QLabel *>(QStringLiteral("label_9"));
    ASSERT_TRUE(header && offset);
    EXPECT_EQ(header->text(), QStringLiteral("Header \n(in hexadecimal)"));
    EXPECT_EQ(offset->text(), QStringLiteral("At offset \n(in decimal)"));
    // Both lines fit the label.
    for (QLabel *l : {header, offset}) {
        const QFontMetrics fm(l->font());
        // The rectangle has the label's width and ample height, and the text is not wrapped. The
        // result is the room the two lines really need, which may be wider than the label.
        const QRect needed = fm.boundingRect(QRect(0, 0, l->width(), 1000), Qt::AlignLeft, l->text());
        EXPECT_LE(needed.width(), l->width()) << qPrintable(l->text());
        EXPECT_LE(needed.height(), l->height()) << qPrintable(l->text());
    }
}

// The two-line labels' smaller notes, in the program's own font (13 pixels)
// as in a font sized in points (the test program's own): smaller than the
// other labels, both lines in the label, and no font given a size of zero or
// less.
TEST_F(Preferences, TheTwoLineLabelsAreSmallerInEveryFontUnit)
{
    // Static because the message handler is a plain function pointer: its lambda can't capture
    // anything and so can't reach a local list.
    static QStringList fontWarnings;
    const QFont before = QApplication::font();
    // A font sized in pixels reports a point size of -1. Without this check the pass for points
    // might not test points at all.
    ASSERT_GT(before.pointSizeF(), 0);
    // Zero leaves the font in points, 13 switches it to pixels.
    for (int pixels : {0, 13}) {
        SCOPED_TRACE(pixels ? "pixels" : "points");
        QFont font = before;
        if (pixels)
            font.setPixelSize(pixels);
        // The font is set before the form is built, so that the labels start from it and compute
        // their smaller size from it.
        QApplication::setFont(font);
        fontWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtWarningMsg && text.startsWith(QLatin1String("QFont::")))
                    fontWarnings << text;
            });
        QWidget host;
        const std::unique_ptr<UserHeaderStore> store = Store();
        auto *form = new ManuallyAddHeaderWdgt(*store, &host);
        // The handler and the font are put back before the first check, so a failed assertion that
        // leaves the test early can't carry them into other tests.
        qInstallMessageHandler(previous);
        QApplication::setFont(before);
        EXPECT_TRUE(fontWarnings.isEmpty()) << qPrintable(fontWarnings.join(QLatin1Char('\n')));

        // The label with this text has the ordinary size and serves as the measure for the two
        // smaller ones.
        QLabel *name = nullptr;
        for (QLabel *l : form->findChildren<QLabel *>())
            if (l->text() == QLatin1String("Software Name"))
                name = l;
        auto *header = form->findChild<QLabel *>(QStringLiteral("label_7"));
        auto *offset = form->findChild<QLabel *>(QStringLiteral("label_9"));
        ASSERT_TRUE(name && header && offset);
        // QFontInfo gives the size in pixels for a font set in either unit, where QFont itself
        // would return -1 for one set in points.
        const int normal = QFontInfo(name->font()).pixelSize();
        for (QLabel *l : {header, offset}) {
            EXPECT_LT(QFontInfo(l->font()).pixelSize(), normal) << qPrintable(l->text());
            // Smaller, but still readable: with a normal size of 13 the sizes 7 to 12 pass.
            EXPECT_GT(QFontInfo(l->font()).pixelSize(), normal / 2) << qPrintable(l->text());
            const QRect needed = QFontMetrics(l->font()).boundingRect(QRect(0, 0, l->width(), 1000), Qt::AlignLeft,
                                                                      l->text());
            EXPECT_LE(needed.width(), l->width()) << qPrintable(l->text());
            EXPECT_LE(needed.height(), l->height()) << qPrintable(l->text());
        }
    }
}

TEST_F(Preferences, AddedTypesAreFoundByTheNextRawScan)
{
    const QByteArray handMagic = QByteArray::fromHex("515a464d540102");
    const QByteArray sampleMagic("QZSMAGIC");
    // An image of 64 sectors with each file placed at the sector before it. The first has 3000
    // bytes, takes sectors 4 to 9 and so stays clear of the next at 20. The sampled type has its
    // magic at byte 4 of the file, not at its start.
    const QString image = MakeImage("made_up.img",
                                    {{4, MadeUpFile(handMagic, 0, 3000, 1)},
                                     {20, MadeUpFile(sampleMagic, 4, 2500, 2)},
                                     {30, MadeUpFile(handMagic, 0, 900, 3)},
                                     {44, MadeUpFile(sampleMagic, 4, 700, 4)}},
                                    64);
    // No type known beforehand may claim these files, or the finds at the end would not prove that
    // the new types work.
    EXPECT_TRUE(ScanFinds(image, 0, 64).isEmpty());

    ModalWatcher watcher;
    TypeByHand("Qz Format camera", "qzf", "4", 0, "51 5a 46 4d 54 01 02", "0");
    window->show();
    window->AddNewHeaderButton->click();
    EXPECT_EQ(watcher.texts, QStringList({"New Header Added Successfully."}));
    EXPECT_EQ(watcher.informative, QStringList({"New header will be listed in the supported file formats."}));
    // A successful addition closes the window, which is why it is shown again before the second
    // one.
    EXPECT_FALSE(window->isVisible());

    window->ShowAddHeaderPage();
    window->AdvancePage->SampleWidget->AddSamples(TenSamples("qzs", sampleMagic, 4));
    EXPECT_EQ(window->AdvancePage->SampleWidget->SamplePaths().size(), 10);
    window->AdvancePage->SampleWidget->lineEdit->setText("2");
    window->AdvancePage->SampleWidget->comboBox->setCurrentIndex(0); // KB
    window->show();
    window->AddNewHeaderButton->click();
    EXPECT_EQ(watcher.texts.size(), 2);
    EXPECT_EQ(watcher.texts.value(1), "New Header Added Successfully.");

    // The user file round-trips both records with their own ids.
    const auto records = HeaderFile::Read(user).Records;
    ASSERT_EQ(records.size(), 2);
    // Added types are numbered from 110 in the order they were added.
    EXPECT_EQ(records[0].TypeId, 110);
    EXPECT_EQ(records[0].TypeName, "qzf");
    EXPECT_EQ(records[0].SignatureBytes(), handMagic);
    EXPECT_EQ(records[0].MaxSizeKb, 4u);
    EXPECT_EQ(records[1].TypeId, 111);
    // No name was entered for the sampled type, so it is made from the extension of the samples.
    EXPECT_EQ(records[1].Name, "qzs Files");
    EXPECT_EQ(records[1].SignatureBytes(), sampleMagic);
    // The offset was not entered either. It comes from comparing the ten samples.
    EXPECT_EQ(records[1].SignatureOffset, 4u);
    EXPECT_EQ(records[1].MaxSizeKb, 2u);
    QByteArray again;
    for (const USERHEADER &h : records)
        again += UserHeaderCodec::Encode(h);
    QFile f(user);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Encoding the records again must give the file byte for byte, so it holds these records in
    // this order and nothing around them.
    EXPECT_EQ(f.readAll(), again);

    EXPECT_EQ(ScanFinds(image, 0, 64), QList<quint64>({4, 20, 30, 44}));

    // Edit Header lists both; removing the first leaves the second as 110.
    window->ShowAddHeaderPage();
    window->AdvancePage->tabWidget->setCurrentIndex(1);
    QTableWidget *table = window->AdvancePage->tableWidget;
    ASSERT_EQ(table->rowCount(), 2);
    // The slot is called directly in place of a click on the row. It loads the row's size into the
    // edit field and enables the Remove button.
    window->AdvancePage->OnItemSelectionChanged(table->item(0, 0));
    EXPECT_EQ(window->AdvancePage->NewSizelineEdit->text(), "4");
    EXPECT_TRUE(window->AdvancePage->RemoveButton->isEnabled());
    window->AdvancePage->NewSizelineEdit->setText("5");
    window->AdvancePage->NewSizeComboBox->setCurrentIndex(1);
    window->AdvancePage->EditSizeButton->click();
    // 5 with MB chosen is 5 * 1024 = 5120, as the table and the file keep sizes in KB. The file is
    // already changed at this point, without the window being closed.
    EXPECT_EQ(table->item(0, 2)->text(), "5120");
    EXPECT_EQ(HeaderFile::Read(user).Records[0].MaxSizeKb, 5120u);
    window->AdvancePage->OnItemSelectionChanged(table->item(0, 0));
    window->AdvancePage->RemoveButton->click();
    ASSERT_EQ(table->rowCount(), 1);
    // The remaining type moves from 111 to 110, so ids stay without gaps and an id can't be kept
    // as a lasting name for a type.
    EXPECT_EQ(table->item(0, 3)->text(), "110");
    // Only the files of the sampled type are left. Those of the removed type at 4 and 30 are no
    // longer found.
    EXPECT_EQ(ScanFinds(image, 0, 64), QList<quint64>({20, 44}));
}

TEST_F(Preferences, ErrorCasesGiveTheirMessages)
{
    ModalWatcher watcher;
    window->show();
    TypeByHand("", "qzf", "4", 0, "51 5a", "0");
    window->AddNewHeaderButton->click();
    // One above the upper limit of 2048 MB, so it is the size and not the header that is refused.
    TypeByHand("Qz", "qzf", "2049", 1, "51 5a", "0");
    window->AddNewHeaderButton->click();
    // The bytes must be separated by exactly one space: this header has none and the next one has
    // two.
    TypeByHand("Qz", "qzf", "4", 0, "515a", "0");
    window->AddNewHeaderButton->click();
    TypeByHand("Qz", "qzf", "4", 0, "51  5a", "0");
    window->AddNewHeaderButton->click();
    EXPECT_EQ(watcher.texts, QStringList({"\nPlease fill all the entries",
                                          "\nPlease enter file size between 1 KB and 2048 MB",
                                          "Invalid format of header.\nFollow instructions in left pane.",
                                          "Invalid format of header.\nFollow instructions in left pane."}));
    watcher.texts.clear();
    watcher.informative.clear();

    window->ShowAddHeaderPage();
    AddHeaderAdvancedWdgt *samples = window->AdvancePage->SampleWidget;
    samples->AddSamples(TenSamples("qzs", "QZSMAGIC", 4, 3));
    window->AddNewHeaderButton->click();
    // The ten paths include the three already listed. Those are skipped with a message and the
    // seven new ones are taken, which makes ten and not thirteen.
    samples->AddSamples(TenSamples("qzs", "QZSMAGIC", 4, 10));
    EXPECT_EQ(samples->SamplePaths().size(), 10);
    EXPECT_EQ(watcher.texts.value(1), "Some files can't be processed because they already exist in the list.");
    samples->lineEdit->setText("0");
    window->AddNewHeaderButton->click();
    samples->lineEdit->setText("2049");
    samples->comboBox->setCurrentIndex(1);
    window->AddNewHeaderButton->click();
    EXPECT_EQ(watcher.texts, QStringList({"7 more sample files required.",
                                          "Some files can't be processed because they already exist in the list.",
                                          "Failed to add new header.", "Failed to add new header."}));
    // Texts and informative texts have matching indexes. Index 1 is the message about files
    // already listed.
    EXPECT_EQ(watcher.informative.value(0), "You need to provide at least 10 sample files to add a new file header.");
    EXPECT_EQ(watcher.informative.value(2), "New header can't be processed due to zero average size of file.");
    EXPECT_EQ(watcher.informative.value(3), "For adding a new header, put average file size between 1 KB and 2048 MB.");
    EXPECT_TRUE(window->isVisible());
    // None of the refused attempts may have created the user file.
    EXPECT_FALSE(QFile::exists(user));

    // Nothing is added while a scan runs.
    watcher.texts.clear();
    // This entry is complete and well formed, so the running scan is the only reason left to
    // refuse it.
    TypeByHand("Qz", "qzf", "4", 0, "51 5a 46", "0");
    app.WorkerBusy = true;
    window->AddNewHeaderButton->click();
    // Cleared before the checks, as the rest of the test adds a type and needs the store free
    // again.
    app.WorkerBusy = false;
    EXPECT_EQ(watcher.texts, QStringList({UserHeaderStore::ErrorText(UserHeaderStore::Error::WorkerBusy)}));
    EXPECT_FALSE(QFile::exists(user));

    // A size out of range on Edit Header.
    ASSERT_EQ(Store()->Add([] {
        USERHEADER h;
        h.Name = "Qz";
        h.TypeName = "qzq";
        h.SetSignature("QZQ");
        h.MaxSizeKb = 8;
        return h;
    }()), UserHeaderStore::Error::None);
    watcher.texts.clear();
    window->AdvancePage->tabWidget->setCurrentIndex(1);
    window->AdvancePage->OnItemSelectionChanged(window->AdvancePage->tableWidget->item(0, 0));
    window->AdvancePage->NewSizelineEdit->setText("2049");
    window->AdvancePage->NewSizeComboBox->setCurrentIndex(1);
    window->AdvancePage->EditSizeButton->click();
    EXPECT_EQ(watcher.texts, QStringList({"\nPlease enter file size between 1 KB and 2048 MB"}));
    // A refused size leaves the stored one at 8 KB.
    EXPECT_EQ(HeaderFile::Read(user).Records[0].MaxSizeKb, 8u);
}

} // namespace
