#include "app/ResumeSourcePanel.h"

#include "scan/GlobalApp.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Tr(const char *text)
{
    return QCoreApplication::translate("ResumeRecoveryWindow", text);
}

QPushButton *GroupButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCheckable(true);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("text-align: left; font-weight: bold; padding: 4px;"));
    return button;
}

} // namespace

ResumeSourcePanel::ResumeSourcePanel(DeviceList &devices, QWidget *parent)
    : QWidget(parent), m_imageTree(new QTreeWidget(this)), m_scanTree(new QTreeWidget(this)),
      m_details(new QTextEdit(this)), m_imageButton(GroupButton(Tr("Disk Images"), this)),
      m_scanButton(GroupButton(Tr("Saved Scan Information"), this)), m_addButton(new QPushButton(Tr("Add"), this)),
      m_removeButton(new QPushButton(Tr("Remove"), this))
{
    m_imageTree->setObjectName(QStringLiteral("ImageTree"));
    m_scanTree->setObjectName(QStringLiteral("SavedScanTree"));
    m_details->setObjectName(QStringLiteral("InformationTextEdit"));
    m_details->setReadOnly(true);
    m_details->setFixedHeight(90);
    ResumeSourceLists::SetUpTrees(m_imageTree, m_scanTree);
    m_lists = new ResumeSourceLists(m_imageTree, m_scanTree, m_details, this, devices);
    m_lists->SetLanguage(ResumeDetailsText::LanguageOf(GlobalApp::Instance().LanguageFlags));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_imageButton);
    layout->addWidget(m_imageTree, 1);
    layout->addWidget(m_scanButton);
    layout->addWidget(m_scanTree, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_details);

    connect(m_imageButton, &QPushButton::clicked, this, &ResumeSourcePanel::OnImageButtonClicked);
    connect(m_scanButton, &QPushButton::clicked, this, &ResumeSourcePanel::OnSavedScanButtonClicked);
    connect(m_addButton, &QPushButton::clicked, m_lists, &ResumeSourceLists::OnAdd);
    connect(m_removeButton, &QPushButton::clicked, m_lists, &ResumeSourceLists::OnRemove);
    connect(m_lists, &ResumeSourceLists::ChoiceChanged, this,
            [this](const QString &, int, bool, bool canRemove, bool) { m_removeButton->setEnabled(canRemove); });
    OpenPanel(ResumeSourceLists::Panels::Images);
}

void ResumeSourcePanel::LoadLists(QSettings &settings)
{
    OpenPanel(m_lists->LoadLists(settings));
}

void ResumeSourcePanel::OpenPanel(ResumeSourceLists::Panels panel)
{
    const bool images = panel == ResumeSourceLists::Panels::Images;
    const bool scans = panel == ResumeSourceLists::Panels::SavedScans;
    m_imageButton->setChecked(images);
    m_imageTree->setVisible(images);
    m_scanButton->setChecked(scans);
    m_scanTree->setVisible(scans);
}

void ResumeSourcePanel::OnImageButtonClicked()
{
    OpenPanel(m_imageTree->isHidden() ? ResumeSourceLists::Panels::Images : ResumeSourceLists::Panels::NoneOpen);
}

void ResumeSourcePanel::OnSavedScanButtonClicked()
{
    OpenPanel(m_scanTree->isHidden() ? ResumeSourceLists::Panels::SavedScans : ResumeSourceLists::Panels::NoneOpen);
}
