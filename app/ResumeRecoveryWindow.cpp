#include "app/ResumeRecoveryWindow.h"

#include "app/QThreadLoad.h"
#include "app/QThreadReLoad.h"
#include "app/ResumeSourceLists.h"
#include "formats/USERHEADER.h"
#include "recover/ScanInfoReader.h"
#include "results/window/ResultsWindowLink.h"
#include "resume/SavedScanSource.h"
#include "scan/GlobalApp.h"
#include "widgets/SharedGeometry.h"
#include "widgets/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

[[maybe_unused]] const bool registered = WindowRegistry::Register(
    WindowSlot::ResumeRecovery, [](QWidget *parent) { return new ResumeRecoveryWindow(parent); });

const QString kTitle = QStringLiteral("Vantrel Pelorix Dirud Orezidev");

QString ButtonSheet(const QString &normal, const QString &disabled)
{
    return QStringLiteral("QPushButton{border-image: url(%1)}QPushButton:disabled { border-image: url(%2);}")
        .arg(normal, disabled);
}

QPushButton *PictureButton(QWidget *parent, const QString &tip, const QString &normal, const QString &disabled,
                           QSize size)
{
    auto *b = new QPushButton(parent);
    b->setToolTip(tip);
    b->setFixedSize(size);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(ButtonSheet(normal, disabled));
    return b;
}

} // namespace

ResumeRecoveryWindow::ResumeRecoveryWindow(QWidget *parent) : TaskWindow(parent)
{
    LoadThread = new QThreadLoad(this);
    ReLoadThread = new QThreadReLoad(this);
    BuildWindow();
    ConnectSignals();
    setWindowTitle(GlobalApp::Instance().WindowTitles[0].isEmpty() ? kTitle : GlobalApp::Instance().WindowTitles[0]);
    setMinimumSize(850, 600);
    resize(850, 600);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(250, 250, 250));
    pal.setColor(QPalette::Base, QColor(250, 250, 250));
    setPalette(pal);
    setAutoFillBackground(true);
}

ResumeRecoveryWindow::~ResumeRecoveryWindow() = default;

// ---------------------------------------------------------------- building

void ResumeRecoveryWindow::BuildWindow()
{
    addToolBar(BuildToolBar());
    auto *frame = new QFrame(this);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(15, 6, 15, 0);
    auto *heading = new QLabel(frame);
    heading->setWordWrap(true);
    heading->setFixedHeight(70);
    heading->setText(tr("<p><span style=\"font-size:14pt; font-weight:600;\">Resume Recovery</span></p>"
                        "<p><span style=\"font-size:12pt;\">Select previously saved scan information or image "
                        "file to recover from saved point.</span></p>"));
    column->addWidget(heading);

    ImageTree = MakeList(6);
    SavedScanTree = MakeList(5);
    column->addWidget(BuildPanel(tr("Images"), QStringLiteral(":/images/img_ImageIcn.png"), ImageTree));
    column->addWidget(BuildPanel(tr("Saved Scan Information"), QStringLiteral(":/images/img_FineInfo.png"),
                                 SavedScanTree));

    auto *listButtons = new QHBoxLayout;
    AddButton = new QPushButton(tr("Add Files"), frame);
    RemoveButton = new QPushButton(tr("Remove Files"), frame);
    DefaultButton = new QPushButton(tr("Reset"), frame);
    for (QPushButton *b : {AddButton, RemoveButton, DefaultButton}) {
        b->setFixedSize(88, 23);
        listButtons->addWidget(b);
    }
    LoadingLabel = new QLabel(frame);
    LoadingLabel->setFixedSize(35, 35);
    LoadingLabel->hide();
    ProgressLabel = new QLabel(frame);
    ProgressLabel->setFixedSize(200, 32);
    ProgressLabel->hide();
    listButtons->addStretch();
    listButtons->addWidget(LoadingLabel);
    listButtons->addWidget(ProgressLabel);
    column->addLayout(listButtons);

    InformationTextEdit = new QTextEdit(frame);
    InformationTextEdit->setReadOnly(true);
    InformationTextEdit->setTextInteractionFlags(Qt::NoTextInteraction);
    InformationTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    InformationTextEdit->setFixedHeight(90);
    column->addWidget(InformationTextEdit);
    ResumeSourceLists::SetUpTrees(ImageTree, SavedScanTree);
    m_lists = new ResumeSourceLists(ImageTree, SavedScanTree, InformationTextEdit, this, g_DeviceList);
    // The details' labels line up by the language of the user interface.
    m_lists->SetLanguage(ResumeDetailsText::LanguageOf(GlobalApp::Instance().LanguageFlags));
    column->addWidget(BuildSettingsStrip());
    column->addWidget(BuildBottomStrip());
    setCentralWidget(frame);
}

QToolBar *ResumeRecoveryWindow::BuildToolBar()
{
    auto *bar = new QToolBar(tr("Show ToolBar"), this);
    bar->setMovable(false);
    const QString r = QStringLiteral(":/images/Resources/");
    BackButton = PictureButton(bar, tr("Back"), r + QStringLiteral("img_Back.png"),
                               r + QStringLiteral("img_BackDisable.png"), QSize(26, 24));
    ScanButton = PictureButton(bar, tr("Scan"), r + QStringLiteral("img_Run.png"),
                               r + QStringLiteral("img_RunDisable.png"), QSize(26, 24));
    auto *left = new QWidget(bar);
    auto *row = new QHBoxLayout(left);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(BackButton);
    row->addWidget(ScanButton);
    bar->addWidget(left);
    return bar;
}

QTreeWidget *ResumeRecoveryWindow::MakeList(int columns)
{
    auto *tree = new QTreeWidget(this);
    tree->setColumnCount(columns);
    tree->setColumnWidth(0, 550);
    for (int c : {1, 3, 4})
        tree->hideColumn(c);
    tree->header()->hide();
    tree->setRootIsDecorated(false);
    tree->setAlternatingRowColors(true);
    tree->setTextElideMode(Qt::ElideMiddle);
    tree->setFocusPolicy(Qt::NoFocus);
    tree->setContextMenuPolicy(Qt::PreventContextMenu);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setFixedHeight(140);
    return tree;
}

QWidget *ResumeRecoveryWindow::BuildPanel(const QString &title, const QString &icon, QTreeWidget *tree)
{
    auto *panel = new QWidget(this);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *strip = new QFrame(panel);
    strip->setFrameShape(QFrame::Box);
    strip->setFixedHeight(31);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(6, 0, 6, 0);
    auto *picture = new QLabel(strip);
    picture->setPixmap(QPixmap(icon).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *label = new QLabel(title, strip);
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(true);
    label->setFont(font);
    row->addWidget(picture);
    row->addWidget(label);
    row->addStretch();
    column->addWidget(strip);
    column->addWidget(tree);
    return panel;
}

QWidget *ResumeRecoveryWindow::BuildSettingsStrip()
{
    auto *strip = new QFrame(this);
    strip->setFixedHeight(48);
    auto *row = new QHBoxLayout(strip);
    row->addWidget(new QLabel(tr("Scan For"), strip));
    const QString sheet = QStringLiteral(
        "QCheckBox::indicator:unchecked {image: url(:/images/Resources/img_UnSelectCheckBox.png);}"
        "QCheckBox::indicator:checked {image: url(:/images/Resources/img_SelectCheckBox.png);}");
    PhotoCheckBox = new QCheckBox(tr("Photo"), strip);
    AudioCheckBox = new QCheckBox(tr("Audio"), strip);
    VideoCheckBox = new QCheckBox(tr("Video"), strip);
    for (QCheckBox *box : {PhotoCheckBox, AudioCheckBox, VideoCheckBox}) {
        box->setStyleSheet(sheet);
        box->setChecked(true);
        row->addWidget(box);
    }
    row->addStretch();
    return strip;
}

QWidget *ResumeRecoveryWindow::BuildBottomStrip()
{
    auto *strip = new QFrame(this);
    strip->setFixedHeight(52);
    auto *row = new QHBoxLayout(strip);
    row->addStretch();
    ContinueButton = new QPushButton(tr("Continue"), strip);
    ContinueButton->setFixedSize(117, 32);
    ContinueButton->setFocusPolicy(Qt::NoFocus);
    ContinueButton->setEnabled(false);
    ScanButton->setEnabled(false);
    row->addWidget(ContinueButton);
    return strip;
}

void ResumeRecoveryWindow::ConnectSignals()
{
    connect(AddButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnAdd);
    connect(RemoveButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnRemove);
    connect(DefaultButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnDefault);
    connect(BackButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnBack);
    connect(ContinueButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnContinue);
    connect(ScanButton, &QPushButton::clicked, this, &ResumeRecoveryWindow::OnContinue);
    connect(LoadThread, &QThreadLoad::OnLoading, this, &ResumeRecoveryWindow::OnRefreshedShow);
    connect(LoadThread, &QThreadLoad::OnRefreshing, this, &ResumeRecoveryWindow::OnRefreshingList);
    connect(ReLoadThread, &QThreadReLoad::OnReLoading, this, &ResumeRecoveryWindow::OnListEnd);
    connect(ReLoadThread, &QThreadReLoad::OnRefreshingList, this, &ResumeRecoveryWindow::OnListStart);
    connect(PhotoCheckBox, &QCheckBox::clicked, this, &ResumeRecoveryWindow::OnPhotoChecked);
    connect(AudioCheckBox, &QCheckBox::clicked, this, &ResumeRecoveryWindow::OnAudioChecked);
    connect(VideoCheckBox, &QCheckBox::clicked, this, &ResumeRecoveryWindow::OnVideoChecked);
    ConnectLists();
}

// ---------------------------------------------------------------- lists

void ResumeRecoveryWindow::ResetPage()
{
    for (QCheckBox *box : {PhotoCheckBox, AudioCheckBox, VideoCheckBox})
        box->setChecked(true);
    LoadLists();
    ContinueButton->setEnabled(false);
    ScanButton->setEnabled(false);
}

void ResumeRecoveryWindow::LoadLists()
{
    SelectedKind = 0;
    SelectedPath.clear();
    SelectedVolume.reset();
    QSettings settings(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo"));
    m_lists->LoadLists(settings);
}

void ResumeRecoveryWindow::OnAdd()
{
    m_lists->OnAdd();
}

void ResumeRecoveryWindow::OnRemove()
{
    m_lists->OnRemove();
}

void ResumeRecoveryWindow::OnDefault()
{
    LoadLists();
}

void ResumeRecoveryWindow::OnSaveScanClicked(QTreeWidgetItem *item, int column)
{
    m_lists->OnSaveScanClicked(item, column);
}

// The choice in the lists becomes the window's: the path and kind of the
// row, the record and range of an image or a volume inside one.
void ResumeRecoveryWindow::ConnectLists()
{
    connect(m_lists, &ResumeSourceLists::ChoiceChanged, this,
            [this](const QString &path, int kind, bool canContinue, bool canRemove, bool) {
                SelectedPath = path;
                SelectedKind = kind;
                if (kind == KindSavedScan)
                    SelectedVolume.reset();
                ContinueButton->setEnabled(canContinue);
                ScanButton->setEnabled(canContinue);
                RemoveButton->setEnabled(canRemove);
            });
    connect(m_lists, &ResumeSourceLists::ChoiceCleared, this, [this] {
        SelectedKind = 0;
        SelectedPath.clear();
        SelectedVolume.reset();
        ContinueButton->setEnabled(false);
        ScanButton->setEnabled(false);
    });
    connect(m_lists, &ResumeSourceLists::SourceChosen, this,
            [this](quint32 deviceNumber, quint64 first, quint64 end) {
                SelectedVolume = g_DeviceList.FindByDeviceNumber(deviceNumber);
                GlobalApp &app = GlobalApp::Instance();
                app.DeviceRange[0] = app.ScanRange[0] = first;
                app.DeviceRange[1] = app.ScanRange[1] = end;
            });
    connect(m_lists, &ResumeSourceLists::ContinueRequested, this, &ResumeRecoveryWindow::OnContinue);
    m_lists->SetBusyCheck([this] { return LoadThread->isRunning() || ReLoadThread->isRunning(); });
}

bool ResumeRecoveryWindow::CheckScanInfoFile(const QString &path)
{
    const ScanInfoSummary s = ScanInfoReader::ReadSummary(path);
    if (!s.IsOk())
        return false;
    m_scanFileSaveTime = s.SaveTime;
    m_scanFileSourceName = SavedScanSource::IsImageSource(s.Source) ? s.Source.DevicePath : s.SourceName();
    return true;
}

// ---------------------------------------------------------------- continue

void ResumeRecoveryWindow::OnContinue()
{
    m_resumePending = false;
    ContinueButton->setEnabled(false);
    ScanButton->setEnabled(false);
    if (SelectedKind == KindVolumeImage || SelectedKind == KindDiskImage || SelectedKind == KindImageVolume) {
        ScanImage();
        return;
    }
    if (SelectedKind != KindSavedScan)
        return;
    GlobalApp &app = GlobalApp::Instance();
    app.ImagingInProgress = false;
    app.ReaderSectorSize = 512;
    if (!CheckScanInfoFile(SelectedPath))
        return;
    m_resumePending = true;
    LoadThread->start(QThread::InheritPriority);
}

void ResumeRecoveryWindow::OnRefreshedShow()
{
    const bool pending = m_resumePending;
    if (!pending) {
        RestoreControls();
        return;
    }
    StartResume();
    m_resumePending = false;
}

// The device list is fresh: the saved scan's source is looked for in it (or
// its image file checked), and the resume goes to a new results window.
void ResumeRecoveryWindow::StartResume()
{
    const ScanInfoSummary summary = ScanInfoReader::ReadSummary(SelectedPath);
    ResultsWindowLink *link = ResultsWindowLink::Installed();
    if (!summary.IsOk() || !link) {
        RestoreControls();
        return;
    }
    if (!SavedScanSource::CheckDriveConnected(summary.Source, g_DeviceList.Records())) {
        OnHintForConnectDrive(m_scanFileSourceName);
        return;
    }
    RestoreControls();
    QMainWindow *results = link->RecreateResultsWindow();
    connect(results, SIGNAL(OnGoBack()), this, SLOT(OnThisPage()));
    connect(results, SIGNAL(OnHintForConnectDrive(QString)), this, SLOT(OnHintForConnectDrive(QString)));
    hide();
    GlobalApp::Instance().AbortRequested = false;
    link->ResetScanView();
    link->StartResumeRecovery(SelectedPath);
    SharedGeometry::ShowWith(*results, *this);
}

// An image, or a volume inside one, is scanned at once in a new results window.
void ResumeRecoveryWindow::ScanImage()
{
    GlobalApp &app = GlobalApp::Instance();
    int enabled = 0;
    for (const std::shared_ptr<USERHEADER> &h : std::as_const(app.CheckedHeaderList))
        enabled += h->Enabled ? 1 : 0;
    if (enabled == 0) {
        QMessageBox box(QMessageBox::Warning, QString(), tr("\nNo photo, audio & video format selected"),
                        QMessageBox::Ok, nullptr);
        box.setInformativeText(tr("Please select at least one format to start scan."));
        box.exec();
        ContinueButton->setEnabled(true);
        ScanButton->setEnabled(true);
        return;
    }
    ResultsWindowLink *link = ResultsWindowLink::Installed();
    const VolumeRef volume = SelectedVolume;
    if (!link || !volume)
        return;
    hide();
    QMainWindow *results = link->RecreateResultsWindow();
    connect(results, SIGNAL(OnGoBack()), this, SLOT(OnThisPage()));
    link->ResetScanView();
    app.AbortRequested = false;
    link->SetScanVolume(volume);
    link->StartScanOnVolume(qint64(app.ScanRange[0]), qint64(app.ScanRange[1]));
    SharedGeometry::ShowWith(*results, *this);
}

void ResumeRecoveryWindow::OnHintForConnectDrive(QString name)
{
    RestoreControls();
    show();
    QMessageBox box(QMessageBox::Warning, kTitle,
                    tr("Please make sure to connect the media whose scan information is being used for recovery."),
                    QMessageBox::Ok, this);
    box.setInformativeText(tr("If scan information is of an image file please verify that it is present at the "
                              "same location.")
                           + QStringLiteral("\n") + tr("Drive/Media or Image Name : ") + name);
    box.exec();
}

// ---------------------------------------------------------------- states

void ResumeRecoveryWindow::SetListsSelectable(bool on)
{
    for (QTreeWidget *tree : {ImageTree, SavedScanTree})
        tree->setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
}

void ResumeRecoveryWindow::SetBusy(const QString &text)
{
    for (QPushButton *b : {ScanButton, BackButton, ContinueButton, AddButton, RemoveButton, DefaultButton})
        b->setEnabled(false);
    SetListsSelectable(false);
    if (!LoadingMovie)
        LoadingMovie = new QMovie(QStringLiteral(":/images/img_Scan.gif"), QByteArray(), this);
    LoadingLabel->setMovie(LoadingMovie);
    LoadingMovie->start();
    LoadingLabel->show();
    ProgressLabel->setText(QStringLiteral(" ") + text);
    ProgressLabel->show();
}

void ResumeRecoveryWindow::RestoreControls()
{
    for (QPushButton *b : {BackButton, ScanButton, ContinueButton, AddButton, RemoveButton, DefaultButton})
        b->setEnabled(true);
    if (LoadingMovie)
        LoadingMovie->stop();
    ProgressLabel->clear();
    ProgressLabel->hide();
    LoadingLabel->hide();
    SetListsSelectable(true);
    if (!m_resumePending)
        OnDefault();
    const bool chosen = SelectedKind != 0;
    ContinueButton->setEnabled(chosen);
    ScanButton->setEnabled(chosen);
}

void ResumeRecoveryWindow::OnListStart()
{
    SetBusy(tr("Refreshing list..."));
}

void ResumeRecoveryWindow::OnRefreshingList()
{
    SetBusy(m_resumePending ? tr("Checking connected drives...") : tr("Refreshing list..."));
}

void ResumeRecoveryWindow::OnListEnd()
{
    m_resumePending = false;
    RestoreControls();
    ContinueButton->setEnabled(false);
    ScanButton->setEnabled(false);
    hide();
    emit OnGoBack();
}

void ResumeRecoveryWindow::OnBack()
{
    m_resumePending = false;
    ReLoadThread->start(QThread::InheritPriority);
}

void ResumeRecoveryWindow::OnThisPage()
{
    m_resumePending = false;
    show();
    LoadThread->start(QThread::InheritPriority);
}

// ---------------------------------------------------------------- file groups

void ResumeRecoveryWindow::SetGroupEnabled(int group, bool on)
{
    GlobalApp &app = GlobalApp::Instance();
    for (const std::shared_ptr<USERHEADER> &h : std::as_const(app.HeaderList)) {
        if (int(h->Group) != group)
            continue;
        h->Enabled = on ? 1 : 0;
        for (const std::shared_ptr<USERHEADER> &c : std::as_const(app.CheckedHeaderList))
            if (c->TypeId == h->TypeId) {
                c->Enabled = h->Enabled;
                break;
            }
    }
}

void ResumeRecoveryWindow::OnPhotoChecked(bool on)
{
    PhotoCheckBox->setChecked(on);
    SetGroupEnabled(int(HeaderGroup::Photo), on);
}

void ResumeRecoveryWindow::OnAudioChecked(bool on)
{
    AudioCheckBox->setChecked(on);
    SetGroupEnabled(int(HeaderGroup::Audio), on);
}

void ResumeRecoveryWindow::OnVideoChecked(bool on)
{
    VideoCheckBox->setChecked(on);
    SetGroupEnabled(int(HeaderGroup::Video), on);
}

// ---------------------------------------------------------------- window

void ResumeRecoveryWindow::closeEvent(QCloseEvent *event)
{
    GlobalApp &app = GlobalApp::Instance();
    if (LoadThread->isRunning() || app.WorkerBusy) {
        event->ignore();
        return;
    }
    event->accept();
    app.CleanUpAndQuit();
}

void ResumeRecoveryWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return;
    TaskWindow::keyPressEvent(event);
}
