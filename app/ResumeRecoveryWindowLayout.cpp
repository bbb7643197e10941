// Resume window: the toolbar, the heading, the lists panel, the strip of the
// scan options, Continue, and the connections of their signals.

#include "app/ResumeRecoveryWindow.h"

#include "app/QThreadLoad.h"
#include "app/QThreadReLoad.h"
#include "app/ResumeSourceLists.h"
#include "app/ResumeSourcePanel.h"
#include "results/window/GlobalApp.h"
#include "widgets/KeyboardAccess.h"
#include "widgets/Look.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Fills the three paths in with one arg call, so a percent sign in one path is not taken as a
// place marker for the next. The first path serves both the normal and the hover state, so
// hovering changes nothing.
QString PictureSheet(const QString &normal, const QString &pressed, const QString &disabled)
{
    return QStringLiteral("QPushButton{border-image: url(%1)}QPushButton:hover { border-image: url(%1)}"
                          "QPushButton:pressed { border-image: url(%2);}"
                          "QPushButton:disabled { border-image: url(%3);}")
        .arg(normal, pressed, disabled);
}

// The button is made without a parent and gets one when its row's layout takes it in. The picture
// names are bare file names; the resource folder is put in front here. A border image is stretched
// over the button, so the fixed size also decides how large the picture is drawn.
QPushButton *PictureButton(const QString &tip, const QString &image, const QString &pressed,
                           const QString &disabled, QSize size)
{
    const QString r = QStringLiteral(":/images/Resources/");
    auto *b = new QPushButton;
    b->setToolTip(tip);
    b->setFixedSize(size);
    b->setStyleSheet(PictureSheet(r + image, r + pressed, r + disabled));
    return b;
}

} // namespace

// Builds the parts in an order that matters: the toolbar comes first because BuildBottomStrip uses
// the ScanButton made there, and the panel must exist before its widgets are fetched. The
// constructor calls ConnectSignals afterwards, which needs every button pointer set.
void ResumeRecoveryWindow::BuildWindow()
{
    addToolBar(BuildToolBar());
    auto *frame = new QFrame(this);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *middle = new QVBoxLayout;
    middle->setContentsMargins(21, 0, 21, 0);
    middle->setSpacing(0);
    middle->addWidget(BuildHeading());
    // The panel is handed m_imageSources, the same list in which ConnectLists later looks up a
    // chosen source by device number.
    m_panel = new ResumeSourcePanel(m_imageSources, frame);
    middle->addWidget(m_panel, 1);
    middle->addSpacing(8);
    // Only this part has a stretch factor, so extra window height goes to the panel while the two
    // strips below keep their fixed heights of 48 and 52.
    column->addLayout(middle, 1);
    column->addWidget(BuildSettingsStrip());
    column->addWidget(BuildBottomStrip());
    setCentralWidget(frame);

    // The window keeps its own pointers to the panel's widgets. Methods such as LoadLists and
    // EndBusy use them without a null check, so they may not run before this point.
    m_lists = m_panel->Lists();
    ImageTree = m_panel->ImageTree();
    SavedScanTree = m_panel->SavedScanTree();
    InformationTextEdit = m_panel->InformationTextEdit();
    AddButton = m_panel->AddButton();
    RemoveButton = m_panel->RemoveButton();
    DefaultButton = m_panel->DefaultButton();
    LoadingLabel = m_panel->LoadingLabel();
    ProgressLabel = m_panel->ProgressLabel();
    ImageGroupButton = m_panel->ImageGroupButton();
    SavedScanGroupButton = m_panel->SavedScanGroupButton();
    KeyboardAccess::Enable(this);
}

QToolBar *ResumeRecoveryWindow::BuildToolBar()
{
    auto *bar = new QToolBar(tr("Show ToolBar"), this);
    bar->setObjectName(QStringLiteral("ResumeToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(43, 25));
    BackButton = PictureButton(tr("Back"), QStringLiteral("img_Back.png"), QStringLiteral("img_Back.png"),
                               QStringLiteral("img_BackDisable.png"), QSize(26, 24));
    ScanButton = PictureButton(tr("Scan"), QStringLiteral("img_Run.png"), QStringLiteral("img_Run.png"),
                               QStringLiteral("img_RunDisable.png"), QSize(26, 24));
    PreferencesButton = PictureButton(tr("Preferences"), QStringLiteral("img_MainSettings.png"),
                                      QStringLiteral("img_MainSettingsPressed.png"),
                                      QStringLiteral("img_MainSettingsDisable.png"), QSize(43, 25));
    HelpButton = PictureButton(tr("Help"), QStringLiteral("img_Help.png"), QStringLiteral("img_HelpPressed.png"),
                               QStringLiteral("img_HelpDisable.png"), QSize(43, 25));

    auto *left = new QLabel;
    // Exactly the two buttons and the gap between them: 26 + 3 + 26 = 55. A change to a button
    // size or the spacing has to be made here and in the balancing label too.
    left->setFixedSize(55, 25);
    auto *leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(3);
    leftRow->addWidget(BackButton);
    leftRow->addWidget(ScanButton);
    // A plain widget, so that its size comes from its buttons (a label would
    // size itself by its empty text and clip them).
    auto *right = new QWidget;
    right->setFixedHeight(25);
    auto *rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->setSpacing(10);
    rightRow->addWidget(PreferencesButton);
    rightRow->addWidget(HelpButton);
    // The button is hidden rather than left out, so ConnectSignals can still connect it. The right
    // group then shrinks from 43 + 10 + 43 = 96 to 43 and stays centred.
    if (GlobalApp::Instance().LanguageFlags[4])
        HelpButton->hide();
    // The empty label at the end balances the left group, so that the
    // right group stands in the middle of the bar.
    auto *balance = new QLabel;
    balance->setFixedSize(55, 1);
    // Each call makes a new widget, and the two expand equally. In a bar 850 wide with both right
    // buttons, each gets about (850 - 55 - 96 - 55) / 2 = 322, less margins and spacing.
    auto spacer = [] {
        auto *s = new QWidget;
        s->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        return s;
    };
    bar->addWidget(left);
    bar->addWidget(spacer());
    bar->addWidget(right);
    bar->addWidget(spacer());
    bar->addWidget(balance);
    return bar;
}

QWidget *ResumeRecoveryWindow::BuildHeading()
{
    auto *heading = new QLabel;
    heading->setObjectName(QStringLiteral("TopDescLabel"));
    heading->setWordWrap(true);
    heading->setMinimumHeight(70);
    // The markup is part of the translated text, so a translation has to carry the tags as well.
    heading->setText(tr("<p style=\"margin-top:6px;\"><span style=\"font-size:14pt; font-weight:600;\">Resume "
                        "Recovery</span></p><p><span style=\"font-size:12pt;\">Select previously saved scan "
                        "information or image file to recover from saved point.</span></p>"));
    return heading;
}

// Holds the controls that ShowScanOptions shows or hides. The strip's height is fixed, so hiding
// them for a saved scan does not move the lists or Continue.
QWidget *ResumeRecoveryWindow::BuildSettingsStrip()
{
    auto *strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("SettingsFrame"));
    strip->setFixedHeight(48);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(15, 0, 15, 0);
    row->addStretch(1);
    ScanForLabel = new QLabel(tr("Scan For"), strip);
    row->addWidget(ScanForLabel);
    row->addSpacing(6);
    const QString sheet = Look::CheckBoxSheet();
    PhotoCheckBox = new QCheckBox(tr("Photo"), strip);
    AudioCheckBox = new QCheckBox(tr("Audio"), strip);
    VideoCheckBox = new QCheckBox(tr("Video"), strip);
    for (QCheckBox *box : {PhotoCheckBox, AudioCheckBox, VideoCheckBox}) {
        box->setStyleSheet(sheet);
        // Runs before the signals are connected, and the handlers listen to clicked, which
        // setChecked does not emit. Ticking the boxes here therefore leaves the enabled formats as
        // they are.
        box->setChecked(true);
        row->addWidget(box);
    }
    AdvanceSettingsButton = new QPushButton(
        QIcon(QStringLiteral(":/images/Resources/img_MainSettingsBtn.png")), tr(" Advanced Settings"), strip);
    AdvanceSettingsButton->setObjectName(QStringLiteral("AdvanceSettingsButton"));
    AdvanceSettingsButton->setToolTip(tr("Advanced Settings"));
    AdvanceSettingsButton->setIconSize(QSize(20, 20));
    AdvanceSettingsButton->setMinimumSize(130, 31);
    AdvanceSettingsButton->setFlat(true);
    AdvanceSettingsButton->setCursor(Qt::PointingHandCursor);
    // A sequence of three strokes: Ctrl+S has to be pressed three times in a row. A later setText
    // on this button would clear the shortcut.
    AdvanceSettingsButton->setShortcut(QKeySequence(tr("Ctrl+S, Ctrl+S, Ctrl+S")));
    AdvanceSettingsButton->setStyleSheet(QStringLiteral("QPushButton{border:none;margin:0px;padding:0px 4px;}"));
    AdvanceSettingsButton->setEnabled(false);
    row->addSpacing(8);
    row->addWidget(AdvanceSettingsButton);
    return strip;
}

QWidget *ResumeRecoveryWindow::BuildBottomStrip()
{
    auto *strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("BottomFrame"));
    strip->setFixedHeight(52);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(15, 0, 15, 0);
    row->addStretch(1);
    ContinueButton = new QPushButton(tr("Continue"), strip);
    ContinueButton->setObjectName(QStringLiteral("ContinueButton"));
    ContinueButton->setMinimumSize(117, 32);
    ContinueButton->setEnabled(false);
    // ScanButton is the toolbar's twin of Continue and starts disabled with it, until a row that
    // can be continued is chosen.
    ScanButton->setEnabled(false);
    row->addWidget(ContinueButton);
    return strip;
}

// Needs the two loader threads, which the constructor creates before BuildWindow, as well as all
// the widgets. Continue and Scan lead to the same slot, so their enabled states are changed
// together throughout the window.
void ResumeRecoveryWindow::ConnectSignals()
{
    connect(AddButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnAdd);
    connect(RemoveButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnRemove);
    connect(DefaultButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnDefault);
    connect(BackButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnBack);
    connect(ContinueButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnContinue);
    connect(ScanButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnContinue);
    connect(HelpButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OpenHelp);
    connect(PreferencesButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnPreferences);
    connect(AdvanceSettingsButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnAdvanceSettingsShow);
    // OnRefreshedShow ends the progress display, or goes on to StartResume when a resume is
    // waiting for the fresh device list.
    connect(LoadThread, &QThreadLoad::OnLoading, this, &ResumeRecoveryWindow::OnRefreshedShow);
    connect(LoadThread, &QThreadLoad::OnRefreshing, this, &ResumeRecoveryWindow::OnRefreshingList);
    // The signal names do not match the slots: OnRefreshingList of this thread goes to
    // OnListStart, not to the window's slot of the same name, which would show progress text.
    connect(ReLoadThread, &QThreadReLoad::OnReLoading, this, &ResumeRecoveryWindow::OnListEnd);
    connect(ReLoadThread, &QThreadReLoad::OnRefreshingList, this, &ResumeRecoveryWindow::OnListStart);
    // clicked is used rather than toggled, so only the user's own click switches a format group.
    // The setChecked calls in ResetPage and in the handlers themselves do not come back here.
    connect(PhotoCheckBox, &QCheckBox::clicked, this, &ResumeRecoveryWindow::OnPhotoChecked);
    connect(AudioCheckBox, &QCheckBox::clicked, this, &ResumeRecoveryWindow::OnAudioChecked);
    connect(VideoCheckBox, &QCheckBox::clicked, this, &ResumeRecoveryWindow::OnVideoChecked);
    ConnectLists();
}

// The choice in the lists becomes the window's: the path and kind of the
// row, the record and range of an image or a volume inside one, and the
// controls that go with it.
void ResumeRecoveryWindow::ConnectLists()
{
    connect(m_lists, &ResumeSourceLists::ChoiceChanged, this,
            [this](const QString &path, int kind, bool canContinue, bool canRemove, bool scanOptions) {
                // The row a resume waits for, chosen again, keeps it waiting.
                if (path != SelectedPath || kind != SelectedKind)
                    DropWaitingResume();
                // Stored only after the comparison with the old choice above. DropWaitingResume
                // may also have cleared m_resumePending, which the button states below depend on.
                SelectedPath = path;
                SelectedKind = kind;
                // Only an image or a volume inside one has a record to scan. For those the record
                // is left alone here, since the SourceChosen handler sets it.
                if (!canContinue || kind == KindSavedScan)
                    SelectedVolume.reset();
                // While a resume waits, both buttons stay off even for a row that can be
                // continued, so a second one cannot be asked for. RestoreControls turns them on
                // again if the resume does not start.
                ContinueButton->setEnabled(canContinue && !m_resumePending);
                ScanButton->setEnabled(canContinue && !m_resumePending);
                RemoveButton->setEnabled(canRemove);
                // An image that cannot be continued still shows the file groups, but with the
                // advanced settings button greyed.
                ShowScanOptions(scanOptions, scanOptions && canContinue);
            });
    // Puts the window back to having no choice. Kind 0 is none of the row kinds, which run from 5
    // to 8, so OnContinue starts nothing for it and RestoreControls keeps the buttons off.
    connect(m_lists, &ResumeSourceLists::ChoiceCleared, this, [this] {
        DropWaitingResume();
        SelectedKind = 0;
        SelectedPath.clear();
        SelectedVolume.reset();
        ContinueButton->setEnabled(false);
        ScanButton->setEnabled(false);
        AdvanceSettingsButton->setEnabled(false);
    });
    connect(m_lists, &ResumeSourceLists::SourceChosen, this,
            [this](quint32 deviceNumber, quint64 first, quint64 end) {
                // ScanImage tests this record before it uses it and starts no scan without one.
                SelectedVolume = m_imageSources.FindByDeviceNumber(deviceNumber);
                GlobalApp &app = GlobalApp::Instance();
                // Both ranges start out equal: a source from 2048 to 206848 puts 2048 in each
                // first element and 206848 in each second. ScanImage passes ScanRange on to the
                // scan.
                app.DeviceRange[0] = app.ScanRange[0] = first;
                app.DeviceRange[1] = app.ScanRange[1] = end;
                // A new source is scanned whole until the advanced settings narrow it.
                app.CompleteRangeSelected = true;
            });
    // The slot works from SelectedKind and SelectedPath, so the row has to be stored by
    // ChoiceChanged before this signal arrives.
    connect(m_lists, &ResumeSourceLists::ContinueRequested, this, &ResumeRecoveryWindow::OnContinue);
}
