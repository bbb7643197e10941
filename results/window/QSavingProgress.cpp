/*
 * Polls a running save and draws its state into two bars and three text lines. Follow() clears
 * what was shown and starts a timer; each tick takes a snapshot and goes on to the drawing
 * overload only when its serial has changed. SetLine() then skips a line whose full text is the
 * same. A font change refits the lines and forgets the shown texts, so the next tick elides them
 * anew. Stop only emits signals; the save itself is controlled by whoever receives them.
 */
#include "results/window/QSavingProgress.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QTextDocument>
#include <QtMath>

#include <limits>

QSavingProgress::QSavingProgress(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowTitle(tr("Vantrel Pelorix Dirud Orezidev"));
    // A sheet on macOS; here a window-modal dialog, so the results window
    // takes no check changes while the saving thread reads the model.
    setWindowModality(Qt::WindowModal);
    setMouseTracking(true);
    stopBtn->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/img_Stop.png)}"
        "QPushButton:hover { border-image: url(:/images/img_Stop.png)}"
        "QPushButton:pressed { border-image: url(:/images/img_StopPressed.png);}"));
    stopBtn->setToolTip(tr("Stop"));
    for (QTextEdit *line : {prgMsg1, prgMsg2, prgMsg3}) {
        line->viewport()->setAutoFillBackground(false);
        line->installEventFilter(this);
    }
    prgBarMain->setStyleSheet(QStringLiteral(
        "QProgressBar:horizontal{border: 1px solid gray; border-radius: 3px;height: 15px; background: white;"
        "padding: 0px;}QProgressBar::chunk:horizontal{background-color: rgb(0,122,255);margin-right: 0px;"
        "width: 1px}"));
    prgBarTemp->setStyleSheet(QStringLiteral(
        "QProgressBar:horizontal{border: 1px solid gray; border-radius: 3px;height: 15px;  background: white;"
        "padding: 0px;}QProgressBar::chunk:horizontal{background-color: rgb(0,122,255);margin-right: 0px;"
        "width: 1px}"));
    FitLines();
    connect(stopBtn, &QPushButton::clicked, this, &QSavingProgress::OnStopSaving);
    m_refresh.setInterval(RefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] { ShowStatus(); });
}

void QSavingProgress::Follow(const SaveStatus *status)
{
    // The pointer is borrowed and read on every tick, so the status must outlive the following, up
    // to Unfollow() or Follow(nullptr).
    m_status = status;
    m_shownSerial = 0;
    m_shown1.clear();
    m_shown2.clear();
    m_shown3.clear();
    for (QTextEdit *line : {prgMsg1, prgMsg2, prgMsg3})
        line->clear();
    if (status)
        m_refresh.start();
    else
        m_refresh.stop();
}

void QSavingProgress::Unfollow()
{
    m_refresh.stop();
    // Drawn before the pointer is dropped, since ShowStatus() does nothing without one; changes
    // since the last tick would otherwise stay unseen.
    ShowStatus();
    m_status = nullptr;
}

void QSavingProgress::ShowStatus()
{
    if (!m_status)
        return;
    const SaveStatus::Snapshot now = m_status->Take();
    if (now.Serial == m_shownSerial)
        return;
    m_shownSerial = now.Serial;
    ShowStatus(now);
}

void QSavingProgress::FitLines()
{
    // While this is set, eventFilter() ignores font changes, so fitting cannot start itself again.
    m_fitting = true;
    for (QTextEdit *line : {prgMsg1, prgMsg2, prgMsg3}) {
        const QFontMetrics metrics(line->font());
        const int margin = qCeil(line->document()->documentMargin());
        // With a font height of 16, a margin of 4 and a frame of 1, the line is 16 + 8 + 2 = 26
        // pixels high.
        line->setFixedHeight(metrics.height() + 2 * margin + 2 * line->frameWidth());
        // Room for a folder's last names at a larger font too.
        line->setMinimumWidth(qMax(MinimumLineWidth, LineChars * metrics.averageCharWidth()));
    }
    // Laid out now: a text elided before the dialog is first shown is
    // elided to the width it is shown at.
    layout()->activate();
    m_fitting = false;
}

bool QSavingProgress::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FontChange && !m_fitting) {
        FitLines();
        // Shown again at the new width.
        m_shown1.clear();
        m_shown2.clear();
        m_shown3.clear();
        // Without this an unchanged serial would make ShowStatus() return early and leave the old
        // elision standing.
        m_shownSerial = 0;
    }
    return QDialog::eventFilter(watched, event);
}

void QSavingProgress::SetLine(QTextEdit *line, QString *shown, const QString &caption, const QString &elided)
{
    const QString text = caption + elided;
    // Compares the full text, not the elided one, so a long name that stays the same is not
    // measured again.
    if (*shown == text)
        return;
    *shown = text;
    if (elided.isEmpty()) {
        line->setPlainText(text);
        return;
    }
    // The room the line's text has: its width without the frame and the
    // document's margins (a text wider than that would be cut).
    const QFontMetrics metrics(line->font());
    const int margin = qCeil(line->document()->documentMargin());
    // At width 341, frame 1, margin 4 and a caption of 90 pixels, 341 - 2 - 8 - 1 - 90 leaves 240
    // for the elided part.
    const int room =
        qMax(0, line->width() - 2 * line->frameWidth() - 2 * margin - 1 - metrics.horizontalAdvance(caption));
    line->setPlainText(caption + metrics.elidedText(elided, Qt::ElideMiddle, room));
}

void QSavingProgress::ShowStatus(const SaveStatus::Snapshot &now)
{
    const auto setBar = [](QProgressBar *bar, quint64 maximum, quint64 value) {
        // Bars count in int: a maximum of 5,000,000,000 becomes 2,147,483,647, and larger values
        // stop there.
        const int top = int(qMin<quint64>(maximum, quint64(std::numeric_limits<int>::max())));
        if (bar->maximum() != top)
            bar->setMaximum(top);
        const int at = int(qMin<quint64>(value, quint64(top)));
        if (bar->value() != at)
            bar->setValue(at);
    };
    switch (now.Now) {
    case SaveStatus::Stage::Idle:
        return;
    case SaveStatus::Stage::Saving:
        // Keeps the maximum the bar already has, but at least 1, because a 0 to 0 range shows as a
        // busy indicator.
        setBar(prgBarMain, quint64(qMax(prgBarMain->maximum(), 1)), now.Saved);
        setBar(prgBarTemp, 100, quint64(qMax(now.Percent, 0)));
        if (!now.Name.isEmpty())
            SetLine(prgMsg1, &m_shown1, tr("Saving File(s)... "));
        if (now.Folder.isEmpty())
            SetLine(prgMsg2, &m_shown2, QString());
        else
            SetLine(prgMsg2, &m_shown2, tr("Saving Files in "), now.Folder);
        SetLine(prgMsg3, &m_shown3, QString(), now.Name);
        return;
    case SaveStatus::Stage::Updating:
        setBar(prgBarMain, quint64(qMax(prgBarMain->maximum(), 1)), now.Saved);
        SetLine(prgMsg2, &m_shown2, tr("Updating list..."));
        // With no entries to update the bar stands at 0 of 1.
        setBar(prgBarTemp, qMax<quint64>(now.EntriesToUpdate, 1), now.EntriesUpdated);
        return;
    }
}

void QSavingProgress::keyPressEvent(QKeyEvent *event)
{
    // The key is not handed to QDialog, whose own handling of Escape would close the dialog while
    // the save runs.
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void QSavingProgress::OnStopSaving()
{
    // Emitted first because the question blocks here until answered; every answer but Yes ends in
    // StopDeclined, so each StopAsked gets one reply.
    emit StopAsked();
    const auto answer = QMessageBox::warning(
        this, tr("Vantrel Pelorix Dirud Orezidev"),
        tr("The files not saved yet stay checked; Recover saves them later.\n\nDo you want to abort the "
           "Recovery?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        emit StopConfirmed();
    else
        emit StopDeclined();
}
