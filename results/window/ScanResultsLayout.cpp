// Building steps of the results window: toolbar, views, panes, status bar and
// the final arrangement. Run once, by the constructor, in the order of
// ScanResults::BuildPanes.

#include "results/window/ScanResults.h"

#include "results/views/DetailsColumn.h"
#include "results/views/LeftColumn.h"
#include "results/window/WindowLook.h"
#include "widgets/ElidingLabel.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "results/window/ViewClasses.h"

using namespace WindowLook;

namespace {

// Derives the pictures of a view button from one base name: "img_ThumbView" gives
// img_ThumbView.png at rest and under the mouse, img_ThumbViewPressed.png,
// img_ThumbViewSelected.png and img_ThumbViewDisabled.png. The state rules weigh the same in a Qt
// style sheet, so the later one wins. A checked button therefore keeps its Selected picture while
// hovered or pressed, and the disabled rule has to stay last.
QString ViewButtonSheet(const QString &name)
{
    const QString base = QStringLiteral(":/images/Resources/") + name;
    // A single arg() call fills every %1 in the text, so the base path is given once for all five
    // rules.
    return QStringLiteral("QPushButton:enabled {border-image: url(%1.png);}"
                          "QPushButton:hover { border-image: url(%1.png)}"
                          "QPushButton:pressed { border-image: url(%1Pressed.png);}"
                          "QPushButton:checked { border-image: url(%1Selected.png);}"
                          "QPushButton:disabled { border-image: url(%1Disabled.png);}")
        .arg(base);
}

// Takes bare picture names, without folder or extension, and puts them together as %1 (folder)
// plus one of %2 to %5. Pressed comes after hover because a pressed button is normally under the
// mouse too, and the later rule wins. Callers repeat a name where a state has no picture of its
// own.
QString CommandButtonSheet(const QString &normal, const QString &hover, const QString &pressed,
                           const QString &disabled)
{
    const QString dir = QStringLiteral(":/images/Resources/");
    // The five-argument arg() substitutes in one pass, so the order of its arguments must match %1
    // to %5, and text inside a name is not taken for another marker.
    return QStringLiteral("QPushButton{border-image: url(%1%2.png)}"
                          "QPushButton:hover { border-image: url(%1%3.png)}"
                          "QPushButton:pressed { border-image: url(%1%4.png);}"
                          "QPushButton:disabled { border-image: url(%1%5.png);}")
        .arg(dir, normal, hover, pressed, disabled);
}

// The button has one picture for all states but disabled. The disabled path is written out in its
// own rule, so the single %1 stands for the normal picture alone.
QString RecoverButtonSheet()
{
    const QString pic = QStringLiteral(":/images/Resources/img_Recover.png");
    return QStringLiteral("QPushButton{border-image: url(%1)}"
                          "QPushButton:hover { border-image: url(%1)}"
                          "QPushButton:pressed { border-image: url(%1);}"
                          "QPushButton:checked { border-image: url(%1);}"
                          "QPushButton:disabled { border-image: url(:/images/Resources/img_RecoverDisable.png);}")
        .arg(pic);
}

// Returns rules that start with the given class name, so the result can be used as a sheet by
// itself or appended to another one, as CreateViews does for DetailsTree. A type selector also
// matches subclasses, which is why the Qt base class name is enough for the window's own view
// classes. Indeterminate is the look of a partially checked item.
QString IndicatorRules(const QString &view)
{
    return QStringLiteral("%1::indicator:checked {image: url(:/images/Resources/img_SelectCheckBox.png);}"
                          "%1::indicator:unchecked {image: url(:/images/Resources/img_UnSelectCheckBox.png);}"
                          "%1::indicator:indeterminate {image: url(:/images/Resources/img_PartiallyCheckBox.png);}")
        .arg(view);
}

// Unlike the other sheet builders, this one expects the complete resource path with its extension.
// All states show the same picture, so hovering, pressing or disabling the button does not change
// its look.
QString InfoButtonSheet(const QString &picture)
{
    return QStringLiteral("QPushButton{border-image: url(%1)}QPushButton:hover { border-image: url(%1)}"
                          "QPushButton:pressed { border-image: url(%1);}QPushButton:checked { border-image: url(%1);}"
                          "QPushButton:disabled { border-image: url(%1);}")
        .arg(picture);
}

// The chunk is one pixel wide with no margin, so the bar fills as a continuous strip instead of
// separate blocks. It is a plain char constant, which CreateScanPane wraps in QLatin1String.
const char *const kProgressSheet =
    "QProgressBar:horizontal{border: 1px solid gray; border-radius: 3px; background: white;padding: 0px;}"
    "QProgressBar::chunk:horizontal{background-color: rgb(0,122,255);margin-right: 0px;width: 1px}";

// Makes a gap of fixed size for a toolbar or layout. The label has no parent yet: the toolbar or
// the layout's widget that receives it becomes its owner, so a label that is never added would
// leak.
QLabel *BlankLabel(int w, int h)
{
    auto *label = new QLabel;
    label->setFixedSize(w, h);
    return label;
}

// The button starts unchecked and disabled, and stays without an owner until a layout takes it in.
// It must be checkable, or the Selected picture of its sheet would never show. The caller connects
// the click.
QPushButton *MakeViewButton(const QString &tip, const QString &picture)
{
    auto *button = new QPushButton;
    button->setFixedSize(28, 32);
    button->setCheckable(true);
    button->setChecked(false);
    button->setEnabled(false);
    button->setToolTip(tip);
    button->setStyleSheet(ViewButtonSheet(picture));
    return button;
}

} // namespace

// Builds the toolbar's widgets in small groups, then adds the groups from left to right.
// RecoverButton is styled and disabled here but not created, so it must exist before this runs.
// Widgets made without a parent get one when their group's layout or the toolbar takes them.
void ScanResults::CreateToolBar()
{
    BackButton = new QPushButton(this);
    RecoverToolButton = new QPushButton(this);
    PreferencesButton = new QPushButton(this);
    HelpButton = new QPushButton(this);
    BackButton->setFixedSize(26, 24);
    RecoverToolButton->setFixedSize(26, 24);
    PreferencesButton->setFixedSize(43, 25);
    HelpButton->setFixedSize(43, 25);
    BackButton->setToolTip(tr("Back"));
    RecoverToolButton->setToolTip(tr("Recover"));
    PreferencesButton->setToolTip(tr("Preferences"));
    HelpButton->setToolTip(tr("Help"));

    // Two invisible spacers, zero pixels high but expanding in width, stand on either side of the
    // view and command groups. They share the spare width of the toolbar, which keeps those groups
    // near the middle when the window is resized.
    ToolBarSpacerLeft = new QWidget;
    ToolBarSpacerRight = new QWidget;
    for (QWidget *spacer : {ToolBarSpacerLeft, ToolBarSpacerRight}) {
        spacer->setFixedHeight(0);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    ToolBar = addToolBar(tr("Show ToolBar"));
    // QMainWindow::saveState and restoreState recognise a toolbar by its object name, so a changed
    // name would no longer match a state stored under the old one.
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);

    ThumbViewButton = MakeViewButton(tr("Show items in icon view"), QStringLiteral("img_ThumbView"));
    ColumnViewButton = MakeViewButton(tr("Show items in column view"), QStringLiteral("img_ColumnView"));
    DetailsViewButton = MakeViewButton(tr("Show items in details view"), QStringLiteral("img_DetailsView"));
    CoverFlowViewButton = MakeViewButton(tr("Show items in cover flow view"), QStringLiteral("img_CoverView"));
    // Nothing here makes the four view buttons exclusive: a click toggles the clicked button
    // alone. The code that switches views has to keep the checks of the others in step.
    connect(ThumbViewButton, &QPushButton::clicked, this, &ScanResults::OnThumbViewClicked);
    connect(ColumnViewButton, &QPushButton::clicked, this, &ScanResults::OnColumnViewClicked);
    connect(DetailsViewButton, &QPushButton::clicked, this, &ScanResults::OnDetailsViewClicked);
    connect(CoverFlowViewButton, &QPushButton::clicked, this, &ScanResults::OnCoverFlowViewClicked);

    // The label serves as a plain container. Adding the buttons to its layout moves them from the
    // window, their first parent, into the group.
    auto *navGroup = new QLabel;
    navGroup->setFixedSize(55, 25);
    auto *navLayout = new QHBoxLayout(navGroup);
    navLayout->setContentsMargins(0, 0, 0, 0);
    // Two 26-pixel buttons side by side in the group's 55 pixels.
    navLayout->setSpacing(3);
    navLayout->addWidget(BackButton);
    navLayout->addWidget(RecoverToolButton);

    // Four 28-pixel buttons and three 6-pixel gaps: any narrower and the
    // cover flow button is cut off at the right.
    constexpr int viewSpacing = 6;
    auto *viewGroup = new QLabel;
    // With the spacing of 6 this gives 4 * 28 + 3 * 6 = 130 pixels. A fifth button, or another
    // button size in MakeViewButton, needs this sum changed too.
    viewGroup->setFixedSize(4 * 28 + 3 * viewSpacing, 32);
    auto *viewLayout = new QHBoxLayout(viewGroup);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(viewSpacing);
    // This list sets the order on screen, which is not the order of creation: details comes before
    // column.
    for (QPushButton *b : {ThumbViewButton, DetailsViewButton, ColumnViewButton, CoverFlowViewButton})
        viewLayout->addWidget(b);

    auto *commandGroup = new QLabel;
    commandGroup->setFixedSize(200, 32);
    auto *commandLayout = new QHBoxLayout(commandGroup);
    commandLayout->setContentsMargins(0, 0, 0, 0);
    commandLayout->setSpacing(10);
    commandLayout->addWidget(PreferencesButton);
    commandLayout->addWidget(HelpButton);

    BuildProgressBar = new QProgressBar;
    BuildProgressBar->setFixedSize(60, 15);
    BuildProgressBar->setTextVisible(false);
    BuildProgressBar->setStyleSheet(QStringLiteral(
        "QProgressBar:horizontal{border: 1px solid gray; border-radius: 3px; background: white;padding: 0px;"
        "text-align:right;}QProgressBar::chunk:horizontal{background-color: rgb(0,122,255);margin-right: 0px;"
        "width: 1px}"));
    ZoomSlider = new QSlider(Qt::Horizontal);
    ZoomSlider->setFixedSize(60, 15);
    // A new slider stands at 0, which is below this range, so the call also moves it to 1. No slot
    // is connected to the slider here.
    ZoomSlider->setRange(1, 130);
    ZoomSlider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal {border: 1px;height: 6px;background:lightGray;margin: 0px 0;}"
        "QSlider::handle:horizontal {image: url(:/images/Resources/img_Slider.png);width: 16px;"
        "margin: -5px 0;border-radius: 0px;}"));
    ZoomOutIcon = new QLabel;
    ZoomInIcon = new QLabel;
    for (QLabel *icon : {ZoomOutIcon, ZoomInIcon}) {
        icon->setFixedSize(10, 15);
        icon->setFont(LookFont(12, true));
        icon->setAlignment(Qt::AlignCenter);
        SetTextColours(icon, QColor(1, 1, 1), QColor(118, 116, 108));
    }
    ZoomOutIcon->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_ZoomMinus.png")));
    ZoomInIcon->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_ZoomPlus.png")));

    ZoomGroup = new QLabel;
    // The slider and its two icons need 10 + 60 + 10 pixels, two gaps of 2 and a margin of 5,
    // which makes 89 of these 90. The 60-pixel progress bar has no room beside them, so the group
    // fits either the bar or the zoom controls. Hidden widgets take no space in the grid.
    ZoomGroup->setFixedWidth(90);
    auto *zoomLayout = new QGridLayout(ZoomGroup);
    zoomLayout->setColumnStretch(0, 1);
    zoomLayout->addWidget(BuildProgressBar, 0, 1);
    zoomLayout->addWidget(ZoomOutIcon, 0, 2);
    zoomLayout->addWidget(ZoomSlider, 0, 3);
    zoomLayout->addWidget(ZoomInIcon, 0, 4);
    zoomLayout->setSpacing(2);
    zoomLayout->setContentsMargins(0, 0, 5, 0);

    // The toolbar places widgets in the order they are added and takes ownership of them. The
    // blank labels are fixed gaps, while the two spacers absorb what is left.
    ToolBar->addWidget(navGroup);
    ToolBar->addWidget(BlankLabel(100, 1));
    ToolBar->addWidget(ToolBarSpacerLeft);
    ToolBar->addWidget(viewGroup);
    ToolBar->addWidget(BlankLabel(20, 1));
    ToolBar->addWidget(commandGroup);
    ToolBar->addWidget(ToolBarSpacerRight);
    ToolBar->addWidget(BlankLabel(55, 1));
    ToolBar->addWidget(ZoomGroup);

    // Joins the toolbar to the title bar on macOS; on other platforms the call has no effect.
    setUnifiedTitleAndToolBarOnMac(true);

    // The action belongs to the window and is put into no menu here. A menu that shows it gets the
    // handler along with it and must not delete it.
    RecoverMenuAction = new QAction(tr("&Recover..."), this);
    RecoverMenuAction->setFont(LookFont(11));
    connect(RecoverMenuAction, &QAction::triggered, this, &ScanResults::OnRecoverFilesOnRightClick);

    // Normal, hover and pressed share one picture for the back and recover buttons; preferences
    // and help have a pressed picture of their own.
    BackButton->setStyleSheet(CommandButtonSheet(QStringLiteral("img_Back"), QStringLiteral("img_Back"),
                                                 QStringLiteral("img_Back"), QStringLiteral("img_BackDisable")));
    RecoverToolButton->setStyleSheet(CommandButtonSheet(QStringLiteral("img_Run"), QStringLiteral("img_Run"),
                                                        QStringLiteral("img_Run"), QStringLiteral("img_RunDisable")));
    PreferencesButton->setStyleSheet(CommandButtonSheet(
        QStringLiteral("img_MainSettings"), QStringLiteral("img_MainSettings"),
        QStringLiteral("img_MainSettingsPressed"), QStringLiteral("img_MainSettingsDisable")));
    HelpButton->setStyleSheet(CommandButtonSheet(QStringLiteral("img_Help"), QStringLiteral("img_Help"),
                                                 QStringLiteral("img_HelpPressed"), QStringLiteral("img_HelpDisable")));
    RecoverButton->setStyleSheet(RecoverButtonSheet());
    connect(PreferencesButton, &QPushButton::clicked, this, &ScanResults::OnPreferences);
    connect(HelpButton, &QPushButton::clicked, this, &ScanResults::OpenHelp);
    // Back, preferences and both recover buttons start disabled, like the view buttons from
    // MakeViewButton. Of the toolbar's buttons, help alone can be clicked from the start. The
    // others stay dead until code enables them explicitly.
    BackButton->setEnabled(false);
    RecoverToolButton->setEnabled(false);
    PreferencesButton->setEnabled(false);
    RecoverButton->setEnabled(false);
}

// Creates the three labels of the drive header without a parent. AssembleLayout places them, so it
// must run later, and ApplyPaneBackground gives them their colour.
void ScanResults::CreateDriveInfoLabels()
{
    DriveIconLabel = new QLabel;
    DriveIconLabel->setFixedSize(80, 80);
    DriveIconLabel->setAlignment(Qt::AlignCenter);
    DriveNameLabel = new QLabel;
    DriveNameLabel->setFixedHeight(50);
    // Bottom alignment sets the name directly above the totals row, which AssembleLayout puts
    // beneath it.
    DriveNameLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // The totals of a large scan are longer than the pane is wide at the
    // window's least size: cut at the end, the whole line as its tooltip.
    DriveTextLabel = new ElidingLabel;
    DriveTextLabel->setFixedHeight(30);
    DriveTextLabel->setFont(LookFont(13, true));
    SetTextColours(DriveTextLabel, QColor(0x33, 0x33, 0x33), QColor(118, 116, 108));
    for (QLabel *label : {DriveIconLabel, DriveNameLabel, DriveTextLabel})
        label->setAutoFillBackground(true);
}

// Creates and styles the left tree, the details tree and the icon list, then the cover flow. The
// views have no parent until AssembleLayout puts them in place. CreatePreviewPane makes a child of
// ListView, so this has to run before it.
void ScanResults::CreateViews()
{
    LeftTree = new MyLeftTreeWidget(nullptr);
    LeftTree->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    LeftTree->setAttribute(Qt::WA_MacShowFocusRect, false);
    LeftTree->setAutoFillBackground(true);
    LeftTree->setColumnCount(LeftColumn::Count);
    LeftTree->setHeaderLabels({QString(), QString(), QString(), QString(), QString(), QString()});
    // The columns after Label are hidden, not removed: items can still carry text and data in them
    // without the user seeing any of it. The loop relies on Label coming before all the others.
    for (int c = LeftColumn::Label + 1; c < LeftColumn::Count; ++c)
        LeftTree->setColumnHidden(c, true);
    LeftTree->setSelectionMode(QAbstractItemView::SingleSelection);
    LeftTree->header()->resizeSection(LeftColumn::Label, 700);
    LeftTree->header()->resizeSection(LeftColumn::Id, 5);
    LeftTree->setHeaderHidden(true);
    SetBackground(LeftTree, Qt::white);
    LeftTree->setFont(LookFont(11));
    LeftTree->setTextElideMode(Qt::ElideMiddle);
    // MainSplitter does not let its panes collapse, so this minimum also limits how narrow the
    // left pane can be dragged.
    LeftTree->setMinimumWidth(255);
    LeftTree->setFocusPolicy(Qt::StrongFocus);

    setMouseTracking(true);

    DetailsTree = new MyRightTreeWidget(nullptr);
    // There are 13 columns but ten header labels below. The last three get no title here, and the
    // loop further down hides them with the other columns that have no width listed.
    DetailsTree->setColumnCount(13);
    DetailsTree->setFrameStyle(QFrame::Box | QFrame::Plain);
    DetailsTree->setAttribute(Qt::WA_MacShowFocusRect, false);
    DetailsTree->setAutoFillBackground(true);
    DetailsTree->setAlternatingRowColors(true);
    DetailsTree->setTextElideMode(Qt::ElideMiddle);
    DetailsTree->setProperty("FocusRing", true); // the keyboard's place shows
    // With sorting on, a header click sorts the tree and newly inserted items are moved to their
    // sorted place. An item's row can therefore differ from the order of insertion, and large
    // fills pay for the sorting.
    DetailsTree->setSortingEnabled(true);
    SetTextColours(DetailsTree, QColor(213, 213, 213), QColor(118, 116, 108));
    // Labels are assigned by position, so their order must agree with the DetailsColumn constants
    // used for widths and visibility.
    DetailsTree->setHeaderLabels({tr("File Name") + QString(25, QLatin1Char(' ')),
                                  tr("Kind") + QLatin1Char(' '),
                                  QStringLiteral("ID"),
                                  QStringLiteral("ParentID"),
                                  tr("Size") + QLatin1Char(' '),
                                  tr("Resolution"),
                                  QString(),
                                  tr("Creation Date") + QLatin1Char(' '),
                                  tr("Modification Date") + QLatin1Char(' '),
                                  tr("Camera Model")});
    // Wide enough that names and dates of found files show whole.
    const int widths[][2] = {{DetailsColumn::Name, 205},
                             {DetailsColumn::Kind, 45},
                             {DetailsColumn::Size, 75},
                             {DetailsColumn::Created, 180},
                             {DetailsColumn::Modified, 180}};
    for (const auto &w : widths)
        DetailsTree->header()->resizeSection(w[0], w[1]);
    DetailsTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DetailsTree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DetailsTree->headerItem()->setTextAlignment(DetailsColumn::Kind, Qt::AlignLeft | Qt::AlignVCenter);
    // Only the columns whose widths are set above are shown.
    for (int c = 0; c < DetailsTree->columnCount(); ++c) {
        // The widths table decides visibility as well: Kind is listed and shows, while ParentID is
        // not and stays hidden although it has a label. To show another column, add it to the
        // table. Going by columnCount() also covers the columns without a label.
        bool shown = false;
        for (const auto &w : widths)
            shown = shown || w[0] == c;
        DetailsTree->setColumnHidden(c, !shown);
    }

    ListView = new MyListWidget(nullptr);
    ListView->setViewMode(QListView::IconMode);
    ListView->setIconSize(QSize(120, 120));
    ListView->setSpacing(5);
    ListView->setAutoFillBackground(true);
    ListView->setFrameStyle(QFrame::Box | QFrame::Plain);
    ListView->setAttribute(Qt::WA_MacShowFocusRect, false);
    ListView->setFocusPolicy(Qt::StrongFocus);
    // Adjust lays the icons out again whenever the view changes size, so the number per row
    // follows the width of the window.
    ListView->setResizeMode(QListView::Adjust);
    // The view measures one item and uses that size for all, which saves time on long lists. It
    // holds only while the items really are of equal size.
    ListView->setUniformItemSizes(true);
    ListView->setSelectionRectVisible(true);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    SetTextColours(ListView, QColor(213, 213, 213), QColor(118, 116, 108));
    ListView->setStyleSheet(IndicatorRules(QStringLiteral("QListView")));

    ApplyViewStyle(ListView);
    LeftTree->setStyleSheet(IndicatorRules(QStringLiteral("QTreeView")));
    ApplyViewStyle(LeftTree);
    // setStyleSheet replaces the whole sheet of a widget, so header and indicator rules are joined
    // and set in one call. A second call would drop the first set.
    DetailsTree->setStyleSheet(QStringLiteral("QHeaderView::section{border: 2px;height: 25px; margin: 1px;bold}")
                               + IndicatorRules(QStringLiteral("QTreeView")));
    ApplyViewStyle(DetailsTree);

    CreateCoverFlow();
}

// Builds the strip above the left tree with its three mode buttons. The clicks are not connected
// here. OfferRawScanOfRefusedVolume hides both the bar and the buttons, so showing the bar again
// does not bring the buttons back by itself.
void ScanResults::CreateListModeBar()
{
    NormalListButton = new QPushButton;
    FileListButton = new QPushButton;
    FilteredListButton = new QPushButton;
    ListModeBar = new QLabel;
    ListModeBar->setFixedHeight(28);
    ListModeBar->setPixmap(QPixmap(QStringLiteral(":/images/img_Header.png")));
    ListModeBar->setScaledContents(true);
    auto *grid = new QGridLayout(ListModeBar);
    const QString names[3] = {QStringLiteral("img_Normal"), QStringLiteral("img_FileList"),
                              QStringLiteral("img_FilteredList")};
    // Index i ties a button to its picture name above and to its grid column, so both arrays must
    // keep the same order.
    QPushButton *buttons[3] = {NormalListButton, FileListButton, FilteredListButton};
    for (int i = 0; i < 3; ++i) {
        QPushButton *b = buttons[i];
        b->setFixedSize(85, 28);
        // A checked button that is also disabled matches several rules of the sheet below. The one
        // for both states is the most specific, so the chosen mode can still be recognised while
        // the buttons are off.
        b->setCheckable(true);
        // Disabled (while a scan runs, and after a scan whose walk gave no
        // entries: the list modes are not offered) the buttons look so.
        b->setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/images/%1.png)}"
                                        "QPushButton:hover { border-image: url(:/images/%1.png)}"
                                        "QPushButton:checked { border-image: url(:/images/%1Press.png);}"
                                        "QPushButton:pressed { border-image: url(:/images/%1Press.png);}"
                                        "QPushButton:disabled { border-image: url(:/images/%1Disabled.png);}"
                                        "QPushButton:checked:disabled { "
                                        "border-image: url(:/images/%1PressDisabled.png);}")
                             .arg(names[i]));
        grid->addWidget(b, 0, i);
    }
    // Column 3 holds nothing and takes all spare width, which keeps the three buttons together at
    // the left.
    grid->setColumnStretch(3, 1);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    // The bar's picture is stretched to the pane: the pane needs no more than
    // the three buttons, and the details keep the rest of the window.
    ListModeBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The Ignored policy makes the parent layout disregard the bar's size hints, so without an
    // explicit minimum the bar could shrink to nothing. Three buttons of 85 and two gaps of 12
    // need 279 pixels, more than the tree's 255, so the bar sets the pane's least width while it
    // is shown. The value is read once, after margins and spacing are set; later changes to them
    // are not followed.
    ListModeBar->setMinimumWidth(grid->minimumSize().width());
}

// Creates the splitter empty; AssembleLayout adds the left pane and then the right. With
// collapsing off, dragging the handle stops at a pane's minimum width instead of closing the pane.
void ScanResults::CreateSplitters()
{
    MainSplitter = new QSplitter(Qt::Horizontal);
    MainSplitter->setChildrenCollapsible(false);
}

// Creates the widgets shown while a scan runs, all without a parent. AssembleLayout places the
// running preview and AssembleScanFrame the rest, so both depend on this having run. The cancel
// button is not connected here.
void ScanResults::CreateScanPane()
{
    RunningPreviewLabel = new QLabel;
    RunningPreviewLabel->setFrameStyle(QFrame::NoFrame);
    RunningPreviewLabel->setAlignment(Qt::AlignCenter);
    RunningPreviewLabel->setWordWrap(true);
    RunningPreviewLabel->setFont(LookFont(12));
    // By default a label guesses whether its text is rich text. Plain text makes it show
    // characters such as < literally, whatever string it is given.
    RunningPreviewLabel->setTextFormat(Qt::PlainText);

    ScanHeadingLabel = new QLabel;
    // The heading and its second line, wrapped as the pane's width asks: the
    // label takes the height its wrapped text needs, never less than two lines.
    ScanHeadingLabel->setMinimumHeight(56);
    ScanHeadingLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    ScanHeadingLabel->setFont(LookFont(12));
    ScanHeadingLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ScanHeadingLabel->setWordWrap(true);

    // The array holds the addresses of the members, so the loop can store a new label in each of
    // them. The order here is not the order on screen, which AssembleScanFrame sets with its own
    // list. A new status line has to go into both.
    QLabel **lines[] = {&ScanStatusLine, &ScanProgressLine, &ItemsFoundLine, &ScanTypeLine,
                        &DriveInfoLine, &TimeElapsedLine, &TimeRemainingLine};
    for (QLabel **line : lines) {
        // A status line longer than the pane (a long cluster count, a
        // drive's long name) is cut at its end, whole in its tooltip.
        *line = new ElidingLabel;
        (*line)->setFont(LookFont(11));
        (*line)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        SetTextColours(*line, QColor(2, 2, 2), QColor(69, 69, 69));
    }

    ScanProgressBar = new QProgressBar;
    ScanProgressBar->setTextVisible(false);
    // Reset puts the bar before its first step, so it shows no progress.
    // OfferRawScanOfRefusedVolume does the same before it starts the raw scan.
    ScanProgressBar->reset();
    ScanProgressBar->setStyleSheet(QLatin1String(kProgressSheet));

    CancelScanButton = new QPushButton(tr("Cancel Scan"));
    CancelScanButton->setFont(LookFont(11));
    CancelScanButton->setFixedSize(117, 32);
    CancelScanButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/Resources/img_BigBlankButton.png)}"
        "QPushButton:hover { border-image: url(:/images/Resources/img_BigBlankButton.png)}"
        "QPushButton:pressed { border-image: url(:/images/Resources/img_BigBlankButton.png);}"));
}

// Creates the pair that shows and hides the drive information. AssembleLayout puts them in the
// drive header and hides both at its end, so neither is visible at first.
void ScanResults::CreateInfoButtons()
{
    HideInfoButton = new QPushButton;
    ShowInfoButton = new QPushButton;
    HideInfoButton->setFixedSize(16, 16);
    ShowInfoButton->setFixedSize(16, 16);
    HideInfoButton->setToolTip(tr("Hide information of scanned drive"));
    ShowInfoButton->setToolTip(tr("Show information of scanned drive"));
    HideInfoButton->setStyleSheet(InfoButtonSheet(QStringLiteral(":/images/img_Hide.png")));
    ShowInfoButton->setStyleSheet(InfoButtonSheet(QStringLiteral(":/images/img_Show.png")));
    connect(ShowInfoButton, &QPushButton::clicked, this, &ScanResults::OnShowInfoClicked);
    connect(HideInfoButton, &QPushButton::clicked, this, &ScanResults::OnHideInfoClicked);
}

// Builds the preview pane with its alternative contents: a text panel, a picture and a hint.
// ListView must already exist, as the last label is made its child. The pane and its contents are
// all fixed at 200 pixels high, so a new height has to be changed in each of them.
void ScanResults::CreatePreviewPane()
{
    InfoIconLabel = new QLabel;
    InfoIconLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    InfoIconLabel->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_SmallInfo.png")));
    InfoIconLabel->setFixedSize(48, 60);
    InfoSpacerLabel = new QLabel;
    InfoSpacerLabel->setFixedSize(5, 60);

    PreviewPane = new QFrame(this);
    PreviewPane->setAutoFillBackground(false);
    PreviewPane->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    PreviewPane->setFixedHeight(200);
    // An explicit hide survives the showing of the window, so the pane stays out of sight until
    // something calls show on it.
    PreviewPane->hide();

    PreviewTextPanel = new QLabel(PreviewPane);
    PreviewTextPanel->setFixedHeight(200);
    SetBackground(PreviewTextPanel, QColor(253, 253, 253));
    PreviewTextPanel->hide();
    // This label is a child of the panel but is put into no layout, neither here nor in
    // AssembleLayout. Its width and position do not follow the panel by themselves.
    PreviewTextLabel = new QLabel(PreviewTextPanel);
    PreviewTextLabel->setFixedHeight(200);
    PreviewTextLabel->hide();

    // Of the pane's three contents this is the one left unhidden, so it is what appears when the
    // pane is first shown.
    PreviewPicture = new QLabel(PreviewPane);
    PreviewPicture->setFixedHeight(200);
    PreviewPicture->setAlignment(Qt::AlignCenter);
    PreviewPicture->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    PreviewPicture->setPixmap(QPixmap(QStringLiteral(":/images/img_Scan.png")));
    SetBackground(PreviewPicture, QColor(253, 253, 253));

    PreviewHint = new QLabel(PreviewPane);
    PreviewHint->setFixedHeight(200);
    PreviewHint->setPixmap(QPixmap(QStringLiteral(":/images/img_ClickToPreview.png")));
    PreviewHint->hide();

    // ListView is its parent only for a while: AssembleLayout adds the label to the results grid,
    // which moves it into ResultsFrame. Being hidden explicitly, it stays hidden through that
    // move.
    ListPreviewHint = new QLabel(ListView);
    ListPreviewHint->setFixedHeight(200);
    SetBackground(ListPreviewHint, Qt::white);
    ListPreviewHint->setAlignment(Qt::AlignCenter);
    ListPreviewHint->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    ListPreviewHint->setPixmap(QPixmap(QStringLiteral(":/images/img_ClickToPreview.png")));
    ListPreviewHint->hide();
}

// Lays out the strip at the bottom of the window. pStatusFrame and RecoverButton are used but not
// created here, so both must exist beforehand.
void ScanResults::CreateStatusBar()
{
    pStatusFrame->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    auto *grid = new QGridLayout(pStatusFrame);
    grid->setRowMinimumHeight(0, 30);
    grid->setColumnMinimumWidth(0, 18);
    grid->setColumnMinimumWidth(1, 29);
    grid->setColumnMinimumWidth(2, 55);
    grid->setColumnMinimumWidth(5, 14);
    grid->addWidget(new QLabel, 0, 2);
    // Column 3 alone stretches, so the centred text about marked items uses the room between the
    // fixed left columns (18 + 29 + 55 = 102 pixels, plus gaps) and the recover button. The 14
    // pixels of column 5 keep that button off the right edge.
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 0);
    MarkedStatusLabel = new QLabel(pStatusFrame);
    MarkedStatusLabel->setFont(LookFont(12));
    MarkedStatusLabel->setAlignment(Qt::AlignCenter);
    SetTextColours(MarkedStatusLabel, QColor(1, 1, 1), QColor(118, 116, 108));
    grid->addWidget(MarkedStatusLabel, 0, 3);
    grid->addWidget(RecoverButton, 0, 4, Qt::AlignRight);
    grid->setContentsMargins(2, 2, 2, 2);

    // The layout has no widget of its own yet. AssembleLayout adds it to the window body, and that
    // is when pStatusFrame moves there.
    StatusBarLayout = new QHBoxLayout;
    StatusBarLayout->addWidget(pStatusFrame);
    StatusBarLayout->setContentsMargins(0, 0, 0, 0);
}

// Arranges what the Create methods made into the final window and hands the widgets to their
// owners. It uses the views, labels, buttons, splitter and status layout as they are, so those
// methods must all have run first.
void ScanResults::AssembleLayout()
{
    // Left pane.
    LeftPaneFrame = new QFrame;
    auto *left = new QVBoxLayout(LeftPaneFrame);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(ListModeBar);
    left->addWidget(LeftTree);
    MainSplitter->addWidget(LeftPaneFrame);

    // Drive header.
    auto *driveHeader = new QGridLayout;
    driveHeader->addWidget(DriveIconLabel, 0, 0);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->addWidget(DriveNameLabel);
    auto *totalsRow = new QHBoxLayout;
    totalsRow->addWidget(InfoIconLabel);
    totalsRow->addWidget(InfoSpacerLabel);
    totalsRow->addWidget(DriveTextLabel);
    nameColumn->addLayout(totalsRow);
    driveHeader->addLayout(nameColumn, 0, 1);
    auto *infoButtons = new QGridLayout;
    infoButtons->addWidget(BlankLabel(10, 11), 0, 0);
    infoButtons->addWidget(ShowInfoButton, 0, 1);
    infoButtons->addWidget(HideInfoButton, 0, 2);
    infoButtons->addWidget(new QLabel, 1, 0);
    infoButtons->setContentsMargins(0, 5, 15, 0);
    driveHeader->addLayout(infoButtons, 0, 3);
    // The name and totals take the header's width, up to the info buttons.
    driveHeader->setColumnStretch(1, 1);
    driveHeader->setContentsMargins(0, 0, 0, 0);
    // While these two are hidden the totals text starts at the left edge of its row. Showing them
    // moves it right by 48 + 5 = 53 pixels, plus the layout's spacing.
    InfoIconLabel->hide();
    InfoSpacerLabel->hide();

    // Running preview.
    RunningPreviewFrame = new QFrame;
    // Low enough that the scan pane's seven lines stay inside the window at its
    // least height.
    RunningPreviewFrame->setMinimumSize(480, 180);
    SetBackground(RunningPreviewFrame, QColor(250, 250, 250));
    auto *previewGrid = new QGridLayout(RunningPreviewFrame);
    previewGrid->addWidget(RunningPreviewLabel, 0, 0);
    previewGrid->setRowMinimumHeight(0, 180);
    previewGrid->setRowStretch(0, 1);
    previewGrid->setColumnStretch(0, 1);

    // This creates ScanFrame, so it must come before the right pane adds that frame below.
    AssembleScanFrame();

    // Results.
    ResultsFrame = new QFrame;
    // The details tree and the icon list sit side by side in one row. A hidden widget takes no
    // space, so whichever of them is shown alone fills the frame.
    auto *results = new QGridLayout(ResultsFrame);
    results->setSpacing(0);
    results->setContentsMargins(0, 0, 0, 0);
    results->addWidget(DetailsTree, 0, 0);
    results->addWidget(ListView, 0, 1);
    results->addWidget(ListPreviewHint, 1, 0);
    // The frame is not added to the right pane in this method and has no parent at this point. It
    // needs a place in the window before it is shown, as a widget without a parent opens as a
    // window of its own.
    ResultsFrame->hide();

    // Preview area: preview pane and cover flow share one cell.
    auto *paneRow = new QHBoxLayout(PreviewPane);
    paneRow->setContentsMargins(0, 0, 0, 0);
    paneRow->addWidget(PreviewTextPanel);
    paneRow->addWidget(PreviewPicture);
    paneRow->addWidget(PreviewHint);
    PreviewAreaGrid = new QGridLayout;
    PreviewAreaGrid->setSpacing(0);
    PreviewAreaGrid->setContentsMargins(0, 0, 0, 0);
    PreviewAreaGrid->addWidget(PreviewPane, 0, 0);
    // Called after PreviewAreaGrid exists, because the cover flow shares the cell the preview pane
    // was just given.
    AssembleCoverFlow();

    ScanLineMiddle = new QLabel;
    ScanLineMiddle->setFixedHeight(1);
    ScanLineMiddle->setPixmap(QPixmap(QStringLiteral(":/images/img_ScanLine.png")));
    ScanLineMiddle->setScaledContents(true);

    RightPaneLayout = new QVBoxLayout;
    RightPaneLayout->addLayout(driveHeader);
    RightPaneLayout->addLayout(PreviewAreaGrid);
    // The stretch of 1 is given to the running preview alone among the items of this column, so
    // extra window height goes to it first.
    RightPaneLayout->addWidget(RunningPreviewFrame, 1);
    RightPaneLayout->addWidget(ScanLineMiddle);
    RightPaneLayout->addWidget(ScanFrame);
    RightPaneLayout->setSpacing(0);
    RightPaneLayout->setContentsMargins(0, 0, 0, 0);
    RightPaneFrame = new QFrame;
    // Only now do the widgets in this layout, and in the layouts nested in it, get RightPaneFrame
    // as their parent.
    RightPaneFrame->setLayout(RightPaneLayout);
    MainSplitter->addWidget(RightPaneFrame);
    // The factors go by position: 0 is the left pane, added first, and 1 the right. When the
    // window is resized the left pane keeps its width and the right one takes up the difference.
    MainSplitter->setStretchFactor(0, 0);
    MainSplitter->setStretchFactor(1, 1);

    // Window body.
    ScanLineBottom = new QLabel;
    ScanLineBottom->setFixedHeight(3);
    ScanLineBottom->setPixmap(QPixmap(QStringLiteral(":/images/img_ScanLine.png")));
    ScanLineBottom->setScaledContents(true);
    auto *body = new QFrame;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->addWidget(MainSplitter);
    bodyLayout->addWidget(ScanLineBottom);
    bodyLayout->addLayout(StatusBarLayout);
    bodyLayout->setSpacing(0);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Child widgets inherit this grey unless they set a colour of their own. WindowText colours
    // label text and also the lines of frames drawn in the Plain style. All three groups are set
    // so that the look stays the same when the window loses focus or is disabled.
    QPalette pal = body->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, QColor(150, 150, 150));
    body->setPalette(pal);
    // The window takes ownership of body, and through it of the panes, splitter and status frame
    // arranged above.
    setCentralWidget(body);

    // The list type is spelled out because the pointers are of different classes and no common
    // type could be deduced. The zoom controls are hidden one by one, not through ZoomGroup, so
    // the group keeps its 90 pixels in the toolbar and the other groups do not shift when the
    // controls appear.
    for (QWidget *w : std::initializer_list<QWidget *>{BuildProgressBar, ZoomSlider, ZoomOutIcon, ZoomInIcon,
                                                       ShowInfoButton, HideInfoButton})
        w->hide();
}

// Stacks three grids in the scan pane: the heading, the progress bar with the cancel button, and
// the seven status lines. Their least heights are 60, 32 and 7 * 20 = 140 pixels, together 232,
// which leaves room for gaps within the frame's minimum of 280.
void ScanResults::AssembleScanFrame()
{
    ScanFrame = new QFrame;
    // Narrow enough to sit beside the folder pane at the window's least width:
    // the heading wraps and the status lines cut their ends.
    ScanFrame->setMinimumSize(480, 280);
    SetBackground(ScanFrame, QColor(245, 245, 245));
    auto *grid = new QGridLayout(ScanFrame);
    grid->setContentsMargins(0, 0, 0, 0);

    auto *heading = new QGridLayout;
    // The empty labels stand in the margin columns, whose widths come from the column minimums
    // below. Column 1 takes all the rest, so the heading can wrap to the pane's width.
    heading->addWidget(new QLabel, 0, 0);
    heading->addWidget(ScanHeadingLabel, 0, 1);
    heading->addWidget(new QLabel, 0, 2);
    heading->setColumnMinimumWidth(0, 6);
    heading->setColumnMinimumWidth(2, 6);
    heading->setRowMinimumHeight(0, 60);
    heading->setColumnStretch(1, 1);
    grid->addLayout(heading, 0, 0);

    auto *bar = new QGridLayout;
    bar->addWidget(new QLabel, 0, 0);
    bar->addWidget(ScanProgressBar, 0, 1);
    bar->addWidget(CancelScanButton, 0, 2, Qt::AlignRight | Qt::AlignTop);
    bar->addWidget(new QLabel, 0, 3);
    bar->setColumnMinimumWidth(0, 6);
    bar->setColumnMinimumWidth(3, 10);
    bar->setColumnStretch(1, 1);
    grid->addLayout(bar, 1, 0);

    auto *lines = new QGridLayout;
    // This list is the order on screen from top to bottom, with both times ahead of scan type and
    // drive. The loop's limit of 7 and the stretch row 7 below have to change with its length.
    QLabel *ordered[] = {ScanStatusLine, ScanProgressLine, ItemsFoundLine, TimeElapsedLine,
                         TimeRemainingLine, ScanTypeLine, DriveInfoLine};
    for (int row = 0; row < 7; ++row) {
        ordered[row]->setFixedHeight(20); // room for descenders and underscores
        lines->addWidget(ordered[row], row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        lines->setRowStretch(row, 0);
    }
    lines->addWidget(BlankLabel(1, 7), 1, 0);
    lines->setColumnMinimumWidth(0, 16);
    lines->setColumnMinimumWidth(2, 6);
    lines->setColumnStretch(1, 1);
    lines->setSpacing(0);
    // The empty row after the last line takes all spare height. Without it the rows, which have no
    // stretch, would spread apart as the pane grows.
    lines->setRowStretch(7, 1);
    grid->addLayout(lines, 2, 0);
}

// The drive header is a layout without a widget of its own, so nothing paints behind it as a
// whole. Giving its labels the same grey makes them look like one band. InfoIconLabel and
// InfoSpacerLabel come from CreatePreviewPane and the others from CreateDriveInfoLabels, so both
// must run before this.
void ScanResults::ApplyPaneBackground()
{
    for (QLabel *label : {InfoIconLabel, InfoSpacerLabel, DriveIconLabel, DriveNameLabel, DriveTextLabel})
        SetBackground(label, QColor(240, 240, 240));
}
