#pragma once

// The small window-modal sheet shown while checked files are saved: a bar of
// saved files, a bar of the current file, three lines of text, the icon of
// the source and a Stop button.

#include <QDialog>
#include <QTimer>

#include "recover/SaveStatus.h"
#include "ui_SavingProgressDlg.h"

class QKeyEvent;

class QSavingProgress : public QDialog, public Ui::SavingProgressDlg
{
    Q_OBJECT

public:
    explicit QSavingProgress(QWidget *parent = nullptr);

    // Shows the status of a running save now and then every RefreshMs
    // until Unfollow(), which shows its last state: a save of many small
    // files costs the window a few refreshes a second, however many files.
    static constexpr int RefreshMs = 80;
    void Follow(const SaveStatus *status);
    void Unfollow();
    // The followed status as it is now (the bars, the folder and the name);
    // nothing is redrawn that has not changed.
    void ShowStatus();
    void ShowStatus(const SaveStatus::Snapshot &now);

public slots:
    void OnStopSaving();

signals:
    // Stop was pressed: the question is about to be asked (the save waits
    // for the answer).
    void StopAsked();
    // The user confirmed Stop.
    void StopConfirmed();
    // The user chose to go on.
    void StopDeclined();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Each text line one line of its font high, however large that font.
    void FitLines();
    // The text shown whole on its line: what does not fit is elided in the
    // middle of elided (the caption before it stays whole).
    void SetLine(QTextEdit *line, QString *shown, const QString &caption, const QString &elided = QString());

    // The narrowest the text lines and bars are, and how many average
    // characters of a line's font it holds at the least.
    static constexpr int MinimumLineWidth = 341;
    static constexpr int LineChars = 48;

    const SaveStatus *m_status = nullptr;
    QTimer m_refresh;
    quint64 m_shownSerial = 0;
    QString m_shown1, m_shown2, m_shown3;
    bool m_fitting = false;
};
