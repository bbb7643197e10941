#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers the modal dialogs a test provokes: records every message box's
// text (and informative text) and presses OK (or hands it to onBox); any other modal dialog goes to
// onDialog, or is rejected.
class ModalWatcher : public QObject
{
public:
    ModalWatcher()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }

    QStringList texts;        // message-box texts in order
    QStringList informative;  // their informative texts
    QStringList dialogs;      // object names of other modal dialogs
    std::function<void(QDialog *)> onDialog;
    // Answers message boxes in place of OK (their texts are recorded first).
    std::function<void(QMessageBox *)> onBox;

private:
    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            texts << box->text();
            informative << box->informativeText();
            if (onBox)
                onBox(box);
            else
                box->done(QMessageBox::Ok);
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialogs << dialog->objectName();
            if (onDialog)
                onDialog(dialog);
            else
                dialog->reject();
        }
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
};
