#pragma once

// Helpers of the results-window tests: answering the window's modal boxes
// and dialogs offscreen, and waiting for the event loop to reach a state.

#include "WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace windowtest {

// Every modal box that opens while it lives is recorded (its text and
// informative text) and answered: a message box with the button whose text
// or standard role the test chose (OK, Yes, or "Proceed Anyway"), any other
// dialog accepted.
class ModalResponder : public QObject
{
public:
    explicit ModalResponder(QMessageBox::StandardButton answer = QMessageBox::Ok, QString buttonText = QString())
        : m_answer(answer)
        , m_buttonText(std::move(buttonText))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(20);
    }

    QStringList Texts;

private:
    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            Texts << box->text() + QStringLiteral("|") + box->informativeText();
            QAbstractButton *pick = box->button(m_answer);
            for (QAbstractButton *b : box->buttons())
                if (!m_buttonText.isEmpty() && b->text() == m_buttonText)
                    pick = b;
            if (!pick)
                pick = box->buttons().value(0);
            if (pick)
                pick->click();
            else
                box->done(0);
        } else if (auto *dialog = qobject_cast<QDialog *>(modal);
                   dialog && qstrcmp(dialog->metaObject()->className(), "QSavingProgress") != 0) {
            Texts << dialog->metaObject()->className();
            dialog->accept();
        }
    }

    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
    QString m_buttonText;
};

// Runs the event loop until done() holds or timeoutMs pass; true when done.
inline bool WaitFor(const std::function<bool()> &done, int timeoutMs = 60000)
{
    return testsupport::WaitFor(done, timeoutMs);
}

} // namespace windowtest
