/*
 * Runs the two header tabs of the preferences. The add tab stacks a manual form and a sample form
 * in one frame, shows one at a time by radio button, and passes the request to add a type to the
 * form whose button is checked. The edit tab is filled from GlobalApp::HeaderList each time it is
 * opened; a click on a row sets m_selectedId and m_selectedRow, which the edit and remove actions
 * then work on through the store. Success returns the editor to idle, which forgets that
 * selection.
 */
#include "app/settings/AdvancePreference.h"

#include "app/settings/AddHeaderAdvancedWdgt.h"
#include "app/settings/FileTypeIcons.h"
#include "app/settings/ManuallyAddHeaderWdgt.h"
#include "results/window/GlobalApp.h"
#include "scan/UserHeaderInput.h"
#include "scan/UserHeaderStore.h"
#include "widgets/Look.h"
#include "widgets/MacStyle.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

AdvancePreference::AdvancePreference(UserHeaderStore &store, GlobalApp &app, QWidget *parent)
    : QWidget(parent), m_store(store), m_app(app)
{
    setObjectName(QStringLiteral("AdvancePreferenceWdgt"));
    setFixedSize(473, 405);
    Look::SetBackground(this, QColor(253, 253, 253));
    tabWidget = new QTabWidget(this);
    tabWidget->setGeometry(10, 12, 453, 339);
    BuildAddTab();
    BuildEditTab();
    connect(tabWidget, &QTabWidget::currentChanged, this, &AdvancePreference::OnTabWidgetClicked);
    // The first tab added is already current, so this emits no currentChanged and
    // AddHeaderButtonWanted is not sent during construction.
    tabWidget->setCurrentIndex(0);
    ResetAddHeaderPage();
}

void AdvancePreference::BuildAddTab()
{
    auto *tab = new QWidget;
    DonotKnowRadioButton = new QRadioButton(tr("I don't know how to add header"), tab);
    DonotKnowRadioButton->setGeometry(20, 12, 300, 22);
    KnowRadioButton = new QRadioButton(tr("I know how to add header"), tab);
    KnowRadioButton->setGeometry(20, 38, 300, 22);
    for (QRadioButton *b : {DonotKnowRadioButton, KnowRadioButton})
        b->setFocusPolicy(Qt::NoFocus);
    auto *line = new QFrame(tab);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(10, 66, 425, 3);
    auto *frame = new QFrame(tab);
    frame->setGeometry(10, 74, 425, 215);
    // Both forms sit in the same frame and overlap, so one must be hidden whenever the other is
    // shown.
    ManualWidget = new ManuallyAddHeaderWdgt(m_store, frame);
    SampleWidget = new AddHeaderAdvancedWdgt(m_store, m_app, frame);
    connect(DonotKnowRadioButton, &QRadioButton::clicked, this, &AdvancePreference::OnShowDontKnowWidget);
    connect(KnowRadioButton, &QRadioButton::clicked, this, &AdvancePreference::OnShowKnowWidget);
    tabWidget->addTab(tab, tr("Add Header"));
}

void AdvancePreference::BuildEditTab()
{
    auto *tab = new QWidget;
    auto *label = new QLabel(tr("Using 'Edit Size' button, edit the average size of a file type if listed here. "
                                "Not applicable to file types that support exact file size recovery.<br>You "
                                "can delete user defined file types using 'Remove' button."),
                             tab);
    label->setGeometry(20, 7, 411, 61);
    label->setWordWrap(true);
    tableWidget = new QTableWidget(0, 4, tab);
    tableWidget->setGeometry(20, 74, 411, 171);
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setColumnWidth(0, 225);
    tableWidget->setColumnWidth(1, 85);
    tableWidget->setColumnWidth(2, 85);
    // Column 3 holds the type id as text. It is hidden from the user but read back when a row is
    // clicked, so it must stay in step with the other columns.
    tableWidget->setColumnHidden(3, true);
    tableWidget->verticalHeader()->hide();
    tableWidget->setIconSize(QSize(16, 16));
    MacStyle::SetOn(tableWidget);
    NewSizeLabel = new QLabel(tr("Put New Average Size"), tab);
    NewSizeLabel->setGeometry(20, 249, 160, 18);
    NewSizelineEdit = new QLineEdit(tab);
    NewSizelineEdit->setGeometry(20, 270, 61, 22);
    NewSizelineEdit->setFocusPolicy(Qt::ClickFocus);
    NewSizeComboBox = new QComboBox(tab);
    NewSizeComboBox->setGeometry(90, 270, 64, 22);
    NewSizeComboBox->addItems({tr("KB"), tr("MB")});
    EditSizeButton = new QPushButton(tr("Edit Size"), tab);
    EditSizeButton->setGeometry(250, 262, 91, 30);
    RemoveButton = new QPushButton(tr("Remove"), tab);
    RemoveButton->setGeometry(342, 262, 91, 30);
    for (QWidget *w : std::initializer_list<QWidget *>{EditSizeButton, RemoveButton, NewSizeComboBox})
        w->setFocusPolicy(Qt::NoFocus);
    connect(tableWidget, &QTableWidget::itemClicked, this, &AdvancePreference::OnItemSelectionChanged);
    connect(EditSizeButton, &QPushButton::clicked, this, &AdvancePreference::OnEditSize);
    connect(RemoveButton, &QPushButton::clicked, this, &AdvancePreference::OnRemoveHeaderListEntry);
    tabWidget->addTab(tab, tr("Edit Header"));
    // Must come after every widget of this tab is made, since it hides or disables most of them.
    SetEditorIdle();
}

// The state with no row chosen: size fields hidden, both buttons disabled and both selection
// members at -1, the value the actions test for.
void AdvancePreference::SetEditorIdle()
{
    NewSizeLabel->hide();
    NewSizelineEdit->hide();
    NewSizeComboBox->hide();
    EditSizeButton->setEnabled(false);
    RemoveButton->setEnabled(false);
    tableWidget->clearSelection();
    m_selectedId = -1;
    m_selectedRow = -1;
}

void AdvancePreference::OnShowKnowWidget()
{
    // The slots hang on clicked, which setChecked does not emit, so setting the buttons here
    // cannot call them again.
    DonotKnowRadioButton->setChecked(false);
    KnowRadioButton->setChecked(true);
    SampleWidget->hide();
    // Showing a form also empties it, so input does not survive a switch between the two radio
    // buttons.
    ManualWidget->ClearFields();
    ManualWidget->show();
}

void AdvancePreference::OnShowDontKnowWidget()
{
    DonotKnowRadioButton->setChecked(true);
    KnowRadioButton->setChecked(false);
    ManualWidget->hide();
    SampleWidget->OnReset();
    SampleWidget->show();
}

void AdvancePreference::ResetAddHeaderPage()
{
    OnShowDontKnowWidget();
    // The call above resets only the sample form; the hidden manual form is cleared here.
    ManualWidget->ClearFields();
}

bool AdvancePreference::AddNewHeader()
{
    // The checked radio button decides, and it matches the visible form because both slots change
    // the two together.
    if (KnowRadioButton->isChecked())
        return ManualWidget->AddHeader();
    if (DonotKnowRadioButton->isChecked())
        return SampleWidget->AddHeaderFromSamples();
    return false;
}

void AdvancePreference::OnTabWidgetClicked(int index)
{
    if (index == 0) {
        // The forms are not reset here, so input on the add tab survives a visit to the edit tab.
        emit AddHeaderButtonWanted(true);
    } else if (index == 1) {
        // Idle first: the row remembered from an earlier visit would mean nothing once the table
        // is rebuilt.
        SetEditorIdle();
        emit AddHeaderButtonWanted(false);
        FillHeaderTable();
    }
}

// The types whose finds are cut at an average size: the added ones.
void AdvancePreference::FillHeaderTable()
{
    tableWidget->setRowCount(0);
    // QTableWidget::clear also drops the header items, so the labels are set again below; column
    // widths and the hidden column stay.
    tableWidget->clear();
    tableWidget->setHorizontalHeaderLabels({tr("File Type"), tr("Extension"), tr("Size(KB)"), tr("Id")});
    auto cell = [](const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        return item;
    };
    for (const auto &h : std::as_const(m_app.HeaderList)) {
        // A nonzero ExactSize marks a type that has no average size to edit, so it gets no row.
        if (h->ExactSize != 0)
            continue;
        const int row = tableWidget->rowCount();
        tableWidget->insertRow(row);
        QTableWidgetItem *name = cell(h->Name);
        name->setIcon(FileTypeIcons::Icon(h->TypeId, FileTypeIcons::Table::HeaderList));
        tableWidget->setItem(row, 0, name);
        tableWidget->setItem(row, 1, cell(h->TypeName));
        tableWidget->setItem(row, 2, cell(QString::number(h->MaxSizeKb)));
        tableWidget->setItem(row, 3, cell(QString::number(h->TypeId)));
        tableWidget->setRowHeight(row, 24);
    }
}

void AdvancePreference::OnItemSelectionChanged(QTableWidgetItem *item)
{
    if (!item)
        return;
    m_selectedRow = item->row();
    const QTableWidgetItem *id = tableWidget->item(m_selectedRow, 3);
    // A missing or empty id cell gives -1, which leaves Remove disabled and makes the size edit
    // refuse.
    m_selectedId = id && !id->text().isEmpty() ? id->text().toInt() : -1;
    quint32 size = 0;
    // The size comes from the header list and not from the cell on view; an id that is not found
    // shows 0.
    for (const auto &h : std::as_const(m_app.HeaderList)) {
        if (h->TypeId == m_selectedId) {
            size = h->MaxSizeKb;
            break;
        }
    }
    // Only added types can be removed; built-in ids never change.
    RemoveButton->setEnabled(m_selectedId >= USERHEADER::FirstUserTypeId);
    EditSizeButton->setEnabled(true);
    NewSizelineEdit->setText(QString::number(size));
    // MaxSizeKb is in KB, so the unit is set back to KB; left at MB, a size of 5120 would read as
    // 5120 MB.
    NewSizeComboBox->setCurrentIndex(0);
    NewSizeLabel->show();
    NewSizelineEdit->show();
    NewSizeComboBox->show();
}

// Takes a UserHeaderStore::Error as an int and turns it into a yes or no, telling the user of any
// failure. An out-of-range size is shown as information, other errors as a warning.
bool AdvancePreference::Report(int error)
{
    const auto e = UserHeaderStore::Error(error);
    if (e == UserHeaderStore::Error::None)
        return true;
    if (e == UserHeaderStore::Error::SizeOutOfRange)
        QMessageBox::information(this, tr("Vantrel Pelorix"), UserHeaderStore::ErrorText(e), QMessageBox::Ok);
    else
        QMessageBox::warning(this, tr("Vantrel Pelorix"), UserHeaderStore::ErrorText(e), QMessageBox::Ok);
    return false;
}

bool AdvancePreference::ApplyNewSize()
{
    const qint64 kb = UserHeaderInput::SizeKb(NewSizelineEdit->text(), NewSizeComboBox->currentText() == tr("MB"));
    if (!UserHeaderInput::SizeInRange(kb))
        return Report(int(UserHeaderStore::Error::SizeOutOfRange));
    // The id is narrowed to quint8 below. Without this bound -1 would become 255 and 256 would
    // become 0, and another type could be edited.
    if (m_selectedId < 0 || m_selectedId > 255)
        return false;
    if (!Report(int(m_store.EditSize(quint8(m_selectedId), kb))))
        return false;
    // Reached only after the store took the size, so the table never shows a refused one. The new
    // value is in KB, whichever unit was typed.
    auto *cell = new QTableWidgetItem(QString::number(kb));
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // setItem takes ownership of the cell and deletes the one it replaces; with no row the cell
    // belongs to nobody and is deleted here.
    if (m_selectedRow >= 0)
        tableWidget->setItem(m_selectedRow, 2, cell);
    else
        delete cell;
    return true;
}

void AdvancePreference::OnEditSize()
{
    // After a refusal the row and the typed size stay on view for correction.
    if (ApplyNewSize())
        SetEditorIdle();
}

void AdvancePreference::OnRemoveHeaderListEntry()
{
    // Repeats the limit behind the button's state: ids below FirstUserTypeId are built in, and
    // those above 255 would not survive the cast.
    if (m_selectedId < USERHEADER::FirstUserTypeId || m_selectedId > 255)
        return;
    if (!Report(int(m_store.Remove(quint8(m_selectedId)))))
        return;
    // The removed row's id and index must be forgotten before the table is rebuilt.
    SetEditorIdle();
    emit AddHeaderButtonWanted(false);
    FillHeaderTable();
}
