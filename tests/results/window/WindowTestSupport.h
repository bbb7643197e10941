#pragma once

// Helpers of the results-window tests: a fresh run over a disk image,
// answering the window's modal boxes and dialogs offscreen, waiting for the
// event loop to reach a state, and recovering the checked finds into a
// folder.

#include "WaitFor.h"

#include "device/VOLUMEINFO.h"
#include "results/window/QSavingProgress.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QTreeWidgetItem>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include "PhotoTestPaths.h"

namespace windowtest {

// The run state of a fresh start: reset, with the shipped header list
// loaded; false when the list cannot be read.
inline bool FreshRun()
{
    GlobalApp &app = GlobalApp::Instance();
    app.ResetRunState();
    return HeaderFile::LoadLists(
        app.Store(), QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME "/HeaderFile.cfg")),
        QString());
}

// A disk image of `bytes` bytes at path, in 512-byte sectors, as the drive
// window hands one to the results window.
inline VolumeRef ImageVolume(const QString &path, qint64 bytes, MediaKindCode kind)
{
    auto volume = std::make_shared<VOLUMEINFO>();
    volume->MediaKind = kind;
    volume->SetDevicePath(path);
    volume->SectorSize = 512;
    volume->SizeBytes = quint64(bytes);
    volume->SectorCount = quint64(bytes) / 512;
    return volume;
}

// bytes written to a new file at path, as a disk image of them; null when
// the file cannot be written whole.
inline VolumeRef WrittenImageVolume(const QString &path, const QByteArray &bytes, MediaKindCode kind)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return nullptr;
    f.close();
    return ImageVolume(path, bytes.size(), kind);
}

// Every modal box that opens while it lives is recorded (its text and
// informative text) and answered: a message box with the button the rules
// name, else the one of the standard role the test chose (OK, Yes, ...),
// else its first; any other dialog is accepted and its class name recorded.
class ModalResponder : public QObject
{
public:
    // buttonText, when given, is the button to press on every box (the
    // test's first rule).
    explicit ModalResponder(QMessageBox::StandardButton answer = QMessageBox::Ok, const QString &buttonText = QString())
        : m_answer(answer)
    {
        if (!buttonText.isEmpty())
            Rule(QString(), buttonText);
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(20);
    }

    // A box whose text (or informative text) holds `part` is answered with
    // the button whose text (without its '&') is `button`, from now on; of
    // the rules that name a box, the last one made counts.
    void Rule(const QString &part, const QString &button) { m_rules.append({part, button}); }
    void ClearRules() { m_rules.clear(); }

    // How many of the recorded texts hold part.
    int Count(const QString &part) const
    {
        int n = 0;
        for (const QString &t : Texts)
            n += t.contains(part) ? 1 : 0;
        return n;
    }

    // "text|informative text" of every box and the class name of every
    // other dialog, in order.
    QStringList Texts;
    // The detailed text of every box, in order (empty where it has none).
    QStringList Details;

private:
    struct RuleEntry
    {
        QString part;
        QString button;
    };

    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            const QString text = box->text() + QLatin1Char('|') + box->informativeText();
            Texts << text;
            Details << box->detailedText();
            QAbstractButton *pick = box->button(m_answer);
            for (const RuleEntry &rule : std::as_const(m_rules)) {
                if (!text.contains(rule.part))
                    continue;
                for (QAbstractButton *b : box->buttons())
                    if (b->text().remove(QLatin1Char('&')) == rule.button)
                        pick = b;
            }
            if (!pick)
                pick = box->buttons().value(0);
            if (pick)
                pick->click();
            else
                box->done(0);
        } else if (auto *dialog = qobject_cast<QDialog *>(modal);
                   dialog && qstrcmp(dialog->metaObject()->className(), "QSavingProgress") != 0) {
            Texts << QString::fromLatin1(dialog->metaObject()->className());
            dialog->accept();
        }
    }

    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
    QList<RuleEntry> m_rules;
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

// Every find checked through the box of the folder tree's root, as a click
// on it does; true once the window counts at least `wanted` checked files
// (their count in *checked).
inline bool CheckEverything(ScanResults *window, QTreeWidgetItem *root, int wanted, int *checked, int timeoutMs)
{
    root->setCheckState(0, Qt::Checked);
    window->OnRightTreeWidgetItemShow(root, 0);
    quint64 bytes = 0;
    return testsupport::WaitFor(
        [&] {
            window->CountMarkedEntries(*checked, bytes);
            return *checked >= wanted;
        },
        timeoutMs);
}

// Recover pressed with folder as the destination; true once the save has
// ended and the window is unlocked again.
inline bool RecoverInto(ScanResults *window, const QString &folder, int timeoutMs = 60000)
{
    ScanResults::SetDestinationChooser([folder](QWidget *) { return folder; });
    window->RecoverButton->click();
    return testsupport::WaitFor(
        [window] {
            return !GlobalApp::Instance().WorkerBusy && !window->SavingDialog->isVisible()
                   && window->BackButton->isEnabled();
        },
        timeoutMs);
}

// Every file below a folder, by path relative to it, sorted.
inline QStringList FilesBelow(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The whole of a file; empty when it cannot be read.
inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
