#pragma once

#include "update/UpdateContext.h"

#include <QDialog>

class QPushButton;
class UpdatePreference;

// The preferences the program has so far: a window holding the Update page
// and a Close button. Closing it either way stores the page.
class UpdatePreferencesWindow : public QDialog
{
    Q_OBJECT

public:
    explicit UpdatePreferencesWindow(const UpdateContext &context, QWidget *parent = nullptr);

    UpdatePreference *UpdatePage = nullptr;
    QPushButton *CloseButton = nullptr;

public slots:
    void OnFinalSettingsClicked();

protected:
    void closeEvent(QCloseEvent *event) override;
};
