/*
 * Shows the stored update settings, writes them back and runs a check on demand. The constructor
 * writes the defaults before it reads, so a first use has something to show. Edits then live only
 * in the widgets until SaveSettings, which hideEvent calls when the surrounding window goes away.
 */
#include "app/update/UpdatePreference.h"

#include "app/update/QCheckUpdate.h"
#include "app/update/UpdateHookup.h"
#include "update/UpdateSettingsStore.h"
#include "widgets/AppResources.h"
#include "widgets/Look.h"
#include "widgets/WindowRegistry.h"

#include <QMessageBox>

namespace {

// Registers during static initialisation, but fetches the context only when a page is created, so
// a replacement set by then is used.
[[maybe_unused]] const bool updatePreferenceRegistered = WindowRegistry::Register(
    WindowSlot::UpdatePreferences,
    [](QWidget *parent) { return new UpdatePreference(parent, UpdateHookup::ProgramContext()); });

} // namespace

UpdatePreference::UpdatePreference(QWidget *parent, const UpdateContext &context)
    : QWidget(parent)
    , m_context(context)
{
    AppResources::Ensure();
    setupUi(this);
    Look::AdoptFormFonts(this);
    Look::SetBackground(this, QColor(253, 253, 253));
    connect(CheckUpdateButton, &QPushButton::clicked, this, &UpdatePreference::CheckUpdate);
    connect(CheckForUpdateCheckBox, &QCheckBox::stateChanged, this, &UpdatePreference::OnCheckUpdateChange);
    WriteDefaultSettings();
    LoadSettings();
}

QDate UpdatePreference::Today() const
{
    // Calling an empty std::function would throw.
    return m_context.Today ? m_context.Today() : QDate::currentDate();
}

void UpdatePreference::WriteDefaultSettings()
{
    UpdateSettingsStore::WriteDefaults(Today());
}

void UpdatePreference::LoadSettings()
{
    comboBoxUpdates->addItem(tr("Daily"));
    comboBoxUpdates->addItem(tr("Weekly"));
    comboBoxUpdates->addItem(tr("Monthly"));
    const UpdateSettingsStore::Options options = UpdateSettingsStore::Read();
    CheckForUpdateCheckBox->setChecked(options.CheckForUpdate);
    // setChecked emits no stateChanged when the box already has that state, so the list is set
    // here as well.
    comboBoxUpdates->setEnabled(options.CheckForUpdate);
    if (!options.CheckForUpdate || options.Interval.isEmpty())
        return;
    const int index = comboBoxUpdates->findText(options.Interval, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 for a text not in the list: untranslated, "Yearly" would select index 0,
    // Daily, while "Monthly" selects 2.
    comboBoxUpdates->setCurrentIndex(index >= 0 ? index : 0);
}

void UpdatePreference::SaveSettings()
{
    UpdateSettingsStore::Save(CheckForUpdateCheckBox->isChecked(), comboBoxUpdates->currentText(), Today());
}

void UpdatePreference::OnCheckUpdateChange(int state)
{
    comboBoxUpdates->setEnabled(state != 0);
}

// Hiding a window also sends hide events to its visible children. Switching pages leaves window()
// shown, so nothing is saved then; a page without a parent is its own window() and is skipped too.
void UpdatePreference::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The window holding the page was closed or hidden, not only the page
    // switched away from.
    if (window() != this && window()->isHidden())
        SaveSettings();
}

void UpdatePreference::CheckUpdate()
{
    // The outcome comes through the two signals connected below; one emitted inside the
    // constructor would reach no slot here.
    LastCheckDialog = new QCheckUpdate(this, m_context, true);
    connect(LastCheckDialog, &QCheckUpdate::NoUpdates, this, &UpdatePreference::OnNoUpdateAvailable);
    connect(LastCheckDialog, &QCheckUpdate::CheckFailed, this, &UpdatePreference::OnCheckFailed);
    LastCheckDialog->hide();
}

QString UpdatePreference::NoUpdatesText()
{
    return tr("\nYour Software has all latest updates installed.");
}

QString UpdatePreference::CheckFailedText()
{
    return tr("\nCould not check for updates. Please make sure that your internet connection is active and "
              "try again.");
}

void UpdatePreference::OnNoUpdateAvailable()
{
    QMessageBox::information(this, QString(), NoUpdatesText(), QMessageBox::Ok);
}

void UpdatePreference::OnCheckFailed()
{
    QMessageBox::information(this, QString(), CheckFailedText(), QMessageBox::Ok);
}
