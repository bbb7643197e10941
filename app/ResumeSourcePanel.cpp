/*
 * Lays out two collapsible lists, a button row and a details pane, and keeps the arrows, the
 * lists' visibility and the free height in step. Each change of the open list made here goes
 * through OpenPanel: from the constructor by ResetPanels, from LoadLists with the controller's
 * answer, and from the two button slots. A click on a header strip becomes a click of its arrow in
 * eventFilter, so it takes the same road. Only the slots then tell the controller, through
 * FollowOpenList.
 */
#include "app/ResumeSourcePanel.h"

#include "app/MyCustomTreeWidget.h"
#include "results/window/GlobalApp.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Texts are looked up under the context ResumeRecoveryWindow, not this class's name; a translation
// filed under another context would not be found.
QString Tr(const char *text)
{
    return QCoreApplication::translate("ResumeRecoveryWindow", text);
}

// A small arrow drawn by the style: right for a closed panel, down for an open one.
QIcon ArrowIcon(const QWidget *widget, QStyle::PrimitiveElement arrow)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    // initFrom copies the widget's palette, state and rectangle. The rectangle is then replaced,
    // as the arrow must fill the pixmap and not the button's size, and State_Enabled is added so
    // that a disabled button gets the same arrow.
    option.initFrom(widget);
    option.rect = pixmap.rect();
    option.state |= QStyle::State_Enabled;
    widget->style()->drawPrimitive(arrow, &option, &painter, widget);
    return QIcon(pixmap);
}

// The look of a list; its columns and choice are the lists' own
// (ResumeSourceLists::SetUpTrees), its keys MyCustomTreeWidget's.
void SetUpList(QTreeWidget *tree)
{
    tree->setFrameStyle(QFrame::Box | QFrame::Plain);
    tree->setAutoFillBackground(true);
    tree->setAlternatingRowColors(true);
    tree->setTextElideMode(Qt::ElideMiddle);
    tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Two rows and a part of a third at least, so a longer list shows it scrolls.
    tree->setMinimumHeight(100);
}

} // namespace

ResumeSourcePanel::ResumeSourcePanel(DeviceList &devices, QWidget *parent)
    : QWidget(parent), m_imageTree(new MyCustomTreeWidget(this)), m_scanTree(new MyCustomTreeWidget(this)),
      m_details(new QTextEdit(this)), m_imageButton(new QPushButton(this)), m_scanButton(new QPushButton(this)),
      m_addButton(new QPushButton(Tr("Add Files"), this)), m_removeButton(new QPushButton(Tr("Remove Files"), this)),
      m_defaultButton(new QPushButton(Tr("Reset"), this)), m_loadingLabel(new QLabel(this)),
      m_progressLabel(new QLabel(this))
{
    m_imageTree->setObjectName(QStringLiteral("ImageTree"));
    m_scanTree->setObjectName(QStringLiteral("SavedScanTree"));
    m_details->setObjectName(QStringLiteral("InformationTextEdit"));
    m_imageButton->setObjectName(QStringLiteral("ImageGroupButton"));
    m_scanButton->setObjectName(QStringLiteral("SavedScanGroupButton"));
    m_imageButton->setToolTip(Tr("Show or hide the images"));
    m_scanButton->setToolTip(Tr("Show or hide the saved scans"));
    ResumeSourceLists::SetUpTrees(m_imageTree, m_scanTree);
    SetUpList(m_imageTree);
    SetUpList(m_scanTree);
    m_lists = new ResumeSourceLists(m_imageTree, m_scanTree, m_details, this, devices);
    m_lists->SetLanguage(ResumeDetailsText::LanguageOf(GlobalApp::Instance().LanguageFlags));

    m_panels = new QVBoxLayout;
    m_panels->setContentsMargins(0, 0, 0, 0);
    m_panels->setSpacing(0);
    m_panels->addWidget(HeaderStrip(m_imageButton, QStringLiteral(":/images/img_ImageIcn.png"), Tr("Images")));
    // Both lists have stretch 1, but a hidden widget takes no room in a layout, so the one open
    // list gets the free height.
    m_panels->addWidget(m_imageTree, 1);
    m_panels->addWidget(
        HeaderStrip(m_scanButton, QStringLiteral(":/images/img_ScanFileInfo.png"), Tr("Saved Scan Information")));
    m_panels->addWidget(m_scanTree, 1);
    m_panels->addStretch(0); // takes the height while both lists are closed

    for (QPushButton *b : {m_addButton, m_removeButton, m_defaultButton})
        b->setMinimumSize(88, 23);
    m_loadingLabel->setFixedSize(35, 35);
    m_loadingLabel->hide();
    m_progressLabel->setMinimumSize(200, 32);
    // The longest text ("Looking for the scanned medium...") would end
    // against Reset.
    m_progressLabel->setContentsMargins(0, 0, 10, 0);
    m_progressLabel->hide();
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_addButton);
    buttons->addSpacing(20);
    buttons->addWidget(m_removeButton);
    buttons->addStretch(1);
    buttons->addWidget(m_loadingLabel);
    buttons->addWidget(m_progressLabel);
    buttons->addWidget(m_defaultButton);

    m_details->setReadOnly(true);
    // Must follow setReadOnly, which sets interaction flags of its own that let the mouse select
    // text.
    m_details->setTextInteractionFlags(Qt::NoTextInteraction);
    m_details->setFocusPolicy(Qt::NoFocus);
    m_details->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_details->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_details->viewport()->setAutoFillBackground(false);
    m_details->setMinimumHeight(70);
    m_details->setMaximumHeight(100);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(m_panels, 1);
    column->addSpacing(5);
    column->addLayout(buttons);
    column->addSpacing(6);
    column->addWidget(m_details);

    connect(m_imageButton, &QPushButton::clicked, this, &ResumeSourcePanel::OnImageButtonClicked);
    connect(m_scanButton, &QPushButton::clicked, this, &ResumeSourcePanel::OnSavedScanButtonClicked);
    // Comes last because OpenPanel changes the trees, the arrows and the last item of m_panels,
    // which must exist by now.
    ResetPanels();
}

QTreeWidget *ResumeSourcePanel::ImageTree() const
{
    return m_imageTree;
}

QTreeWidget *ResumeSourcePanel::SavedScanTree() const
{
    return m_scanTree;
}

// The toggle is made by the constructor as a child of the panel and moves into the strip when the
// row layout takes it. The entry in m_stripToggles is what lets eventFilter find the arrow that
// belongs to a strip.
QFrame *ResumeSourcePanel::HeaderStrip(QPushButton *toggle, const QString &icon, const QString &title)
{
    auto *strip = new QFrame(this);
    strip->setFrameShape(QFrame::Box);
    strip->setFixedHeight(31);
    toggle->setCheckable(true);
    toggle->setFlat(true);
    toggle->setFixedSize(20, 20);
    toggle->setIconSize(QSize(12, 12));
    toggle->setFocusPolicy(Qt::StrongFocus);
    auto *picture = new QLabel(strip);
    picture->setFixedSize(34, 29);
    // Fitted into 24 by 24 with its proportions kept: a 48 by 24 picture would become 24 by 12.
    picture->setPixmap(QPixmap(icon).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *label = new QLabel(title, strip);
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #191919;"));
    label->setMinimumWidth(200);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 0, 6, 0);
    row->setSpacing(2);
    row->addWidget(toggle);
    row->addWidget(picture);
    row->addWidget(label, 1);
    // The whole strip opens and closes its list, as its arrow does.
    strip->setCursor(Qt::PointingHandCursor);
    strip->installEventFilter(this);
    m_stripToggles.insert(strip, toggle);
    return strip;
}

bool ResumeSourcePanel::eventFilter(QObject *watched, QEvent *event)
{
    QPushButton *toggle = m_stripToggles.value(watched);
    if (!toggle || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    // A press on the strip (its picture and title pass theirs on) is taken
    // here, so its release comes here too: that is the click.
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // Position and rect() are both relative to the strip: on a strip 400 wide, a release at x =
    // 450 is outside and does nothing, so dragging away cancels the click. click() emits clicked,
    // which runs the arrow's slot.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QWidget *>(watched)->rect().contains(mouse->position().toPoint())
        && toggle->isEnabled())
        toggle->click();
    return true;
}

// A click has already flipped the checkable button, so its state is set again from what is really
// open. setChecked does not emit clicked, so the slots are not run a second time.
void ResumeSourcePanel::ShowToggle(QPushButton *toggle, bool open)
{
    toggle->setChecked(open);
    toggle->setIcon(ArrowIcon(toggle, open ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight));
}

void ResumeSourcePanel::LoadLists(QSettings &settings)
{
    // FollowOpenList is not called here, unlike in the slots: the panel to open is the
    // controller's own answer.
    OpenPanel(m_lists->LoadLists(settings));
}

void ResumeSourcePanel::OpenPanel(ResumeSourceLists::Panels panel)
{
    const bool images = panel == ResumeSourceLists::Panels::Images;
    const bool scans = panel == ResumeSourceLists::Panels::SavedScans;
    ShowToggle(m_imageButton, images);
    m_imageTree->setVisible(images);
    ShowToggle(m_scanButton, scans);
    m_scanTree->setVisible(scans);
    // The last item is the empty stretch after two strips and two trees, index 4 of 5. It gets 1
    // when both lists are closed, which keeps the strips at the top, and 0 when one is open. An
    // item added to m_panels behind it would break this.
    m_panels->setStretch(m_panels->count() - 1, images || scans ? 0 : 1);
}

void ResumeSourcePanel::OnImageButtonClicked()
{
    // isHidden tells whether the list itself was closed, even while the whole window is not shown;
    // isVisible would then take an open list for a closed one.
    const auto open = m_imageTree->isHidden() ? ResumeSourceLists::Panels::Images : ResumeSourceLists::Panels::NoneOpen;
    OpenPanel(open);
    m_lists->FollowOpenList(open);
}

void ResumeSourcePanel::OnSavedScanButtonClicked()
{
    // With the images open, this list is hidden, so a click asks for SavedScans and OpenPanel
    // closes the images; a second click asks for NoneOpen.
    const auto open =
        m_scanTree->isHidden() ? ResumeSourceLists::Panels::SavedScans : ResumeSourceLists::Panels::NoneOpen;
    OpenPanel(open);
    m_lists->FollowOpenList(open);
}
