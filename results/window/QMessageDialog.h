#pragma once

#include <QDialog>

#include <atomic>

#include "ui_PartialDialog.h"

class QKeyEvent;

// The notice before a quick preview of a sound or movie: only the start of
// such a file is played. Its check box turns the notice off for good (the
// choice is kept in the settings, and read when a scan starts; the player
// itself says the same in its window); "OK" and Escape hide the dialog.
class QMessageDialog : public QDialog, public Ui::PartialDialog
{
    Q_OBJECT

public:
    // noticeEnabled: cleared while the box is ticked, set while it is not.
    QMessageDialog(std::atomic<bool> &noticeEnabled, QWidget *parent = nullptr);

    // Whether the user still wants the notice: true until the box is ticked.
    static bool NoticeWanted();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void SetMessageStatus(int state);

private:
    std::atomic<bool> &m_noticeEnabled;
};
