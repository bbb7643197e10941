#pragma once

// Helpers of the results-window tests: answering the window's modal boxes
// and dialogs offscreen, and waiting for the event loop to reach a state.

#include "WaitFor.h"

#include "results/window/ScanResults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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

// The drive window's road: a fresh results window, reset, given the volume,
// scanning all of it.
inline std::unique_ptr<ScanResults> StartWholeScan(const VolumeRef &volume)
{
    auto window = std::make_unique<ScanResults>();
    window->ResetScanView();
    window->SetScanVolume(volume);
    window->show();
    window->StartScanOnVolume(0, qint64(volume->SectorCount));
    return window;
}

// Runs the event loop until done() holds or timeoutMs pass; true when done.
inline bool WaitFor(const std::function<bool()> &done, int timeoutMs = 60000)
{
    return testsupport::WaitFor(done, timeoutMs);
}

// Ends the test program with a message when the code run while it lives
// does not return in time: a deadlock fails its test at once instead of
// hanging until CTest's time limit.
class HangGuard
{
public:
    explicit HangGuard(const char *what, int seconds = 60)
        : m_thread([this, what, seconds] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                std::fprintf(stderr, "%s did not return within %d s: a deadlock?\n", what, seconds);
                std::fflush(stderr);
                std::_Exit(1);
            }
        })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread; // last: starts once the members above exist
};

} // namespace windowtest
