/*
 * Builds the page with the three preview switches at fixed positions and moves their states to and
 * from the settings store. A tick changes nothing but the box until SaveSettings runs, and
 * LoadSettings replaces ticks not yet saved. Each of the two opens the store anew.
 */
#include "app/settings/GeneralPreference.h"

#include "widgets/InfoSettingsStore.h"
#include "widgets/Look.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QSettings>

GeneralPreference::GeneralPreference(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GeneralSettingsWdgt"));
    setFixedSize(462, 380);
    Look::SetBackground(this, QColor(253, 253, 253));
    auto box = [this](const QString &text, int y) {
        auto *b = new QCheckBox(text, this);
        b->setGeometry(20, y, 441, 20);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    // Starts 20 pixels further right than the check box, so the text reads as belonging to the box
    // above it.
    auto note = [this](const QString &text, int y, int h) {
        auto *l = new QLabel(QStringLiteral("<span style=\"color:#333333\">%1</span>").arg(text), this);
        l->setGeometry(40, y, 410, h);
        l->setWordWrap(true);
    };
    // The rule lies in the middle of a 20 pixel strip that starts at y: line(90) draws it at 99.
    auto line = [this](int y) {
        auto *f = new QFrame(this);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        f->setGeometry(20, y + 9, 422, 2);
    };
    ThumbPreviewCheckBox = box(tr("Show file preview instead of file icon"), 22);
    note(tr("This will show preview of files in thumbnail view instead of associated file icon. This may result "
            "in slower performance."),
         46, 40);
    line(90);
    ThumbConvertCheckBox = box(tr("Preview corrupt photos in safe mode"), 113);
    note(tr("This option shows preview of corrupt photos in safe mode. It takes some additional time in "
            "processing."),
         138, 40);
    line(179);
    ScannningPreviewCheckBox = box(tr("Show preview of photos files found during scanning"), 206);
    note(tr("This will show preview of photos found during scanning. This may result in slower scanning "
            "process. Corrupted files may impact recovery results also."),
         234, 50);
    line(295);
}

void GeneralPreference::LoadSettings()
{
    QSettings store = InfoSettingsStore::Open();
    // These keys must match those in SaveSettings letter for letter; otherwise a saved choice
    // would not be found here and its box would come back ticked.
    const std::pair<const char *, QCheckBox *> keys[] = {{"ShowThumbPreview", ThumbPreviewCheckBox},
                                                         {"ShowPreviewDuringScanning", ScannningPreviewCheckBox},
                                                         {"CovertThumbPreview", ThumbConvertCheckBox}};
    for (const auto &[key, box] : keys) {
        const QString name = QString::fromLatin1(key);
        if (store.contains(name)) {
            // toBool also understands text: "false", "0" and an empty string count as off, other
            // text as on. So the "true" written below and the booleans from SaveSettings read back
            // alike.
            box->setCheckState(store.value(name).toBool() ? Qt::Checked : Qt::Unchecked);
        } else {
            store.setValue(name, QStringLiteral("true"));
            box->setCheckState(Qt::Checked);
        }
    }
}

void GeneralPreference::SaveSettings()
{
    QSettings store = InfoSettingsStore::Open();
    store.setValue(QStringLiteral("ShowThumbPreview"), ThumbPreviewCheckBox->isChecked());
    store.setValue(QStringLiteral("ShowPreviewDuringScanning"), ScannningPreviewCheckBox->isChecked());
    store.setValue(QStringLiteral("CovertThumbPreview"), ThumbConvertCheckBox->isChecked());
}
