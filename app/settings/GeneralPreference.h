#pragma once

#include <QWidget>

class QCheckBox;

// The Preview page of the preferences: three switches kept in the settings
// store under "ShowThumbPreview", "CovertThumbPreview" and
// "ShowPreviewDuringScanning", all on until the user turns them off.
class GeneralPreference : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralPreference(QWidget *parent);

    // Sets the boxes from the store; an absent key is written as "true".
    void LoadSettings();
    // Writes the three boxes as booleans.
    void SaveSettings();

    QCheckBox *ThumbPreviewCheckBox = nullptr;
    QCheckBox *ThumbConvertCheckBox = nullptr;
    QCheckBox *ScannningPreviewCheckBox = nullptr;
};
