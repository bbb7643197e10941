#include "widgets/MessageBoxTitleFit.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QVariant>

namespace {

// Room for the title bar's icon, its buttons (close, and often minimise
// and maximise) and the margins between them.
constexpr int kTitleBarControls = 150;
// Where a box keeps the spacer that holds it wide.
const char *const kSpacerProperty = "MessageBoxTitleFitSpacer";

bool g_titleFitInstalled = false;

} // namespace

MessageBoxTitleFit::MessageBoxTitleFit(QObject *parent)
    : QObject(parent)
{
}

void MessageBoxTitleFit::Install(QApplication &app)
{
    if (g_titleFitInstalled)
        return;
    g_titleFitInstalled = true;
    app.installEventFilter(new MessageBoxTitleFit(&app));
}

QString MessageBoxTitleFit::TitleBarText(const QString &title, const QString &displayName)
{
    // As the platform titles a window: the display name after the window's
    // own title, unless that title already ends with it.
    if (displayName.isEmpty() || title.endsWith(displayName))
        return title;
    if (title.isEmpty())
        return displayName;
    return title + QStringLiteral(" \u2014 ") + displayName;
}

int MessageBoxTitleFit::WidthFor(const QString &text)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(text) + kTitleBarControls;
}

void MessageBoxTitleFit::Fit(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    int width = WidthFor(TitleBarText(box.windowTitle(), QGuiApplication::applicationDisplayName()));
    if (const QScreen *screen = box.screen())
        width = qMin(width, screen->availableGeometry().width() * 9 / 10);
    // A spacer across the box's last row holds it as wide: the box sizes
    // itself to its layout whenever it shows. The box lays itself out anew
    // (a new layout) when its texts or buttons change: a spacer given
    // before is looked for in the layout it has now.
    const void *given = box.property(kSpacerProperty).value<void *>();
    for (int i = 0; given && i < grid->count(); ++i) {
        QLayoutItem *item = grid->itemAt(i);
        if (item != given || !item->spacerItem())
            continue;
        item->spacerItem()->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        grid->invalidate();
        return;
    }
    auto *spacer = new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
    box.setProperty(kSpacerProperty, QVariant::fromValue<void *>(spacer));
}

bool MessageBoxTitleFit::eventFilter(QObject *watched, QEvent *event)
{
    // Before the box's own show, where it sizes itself to its layout.
    if (event->type() == QEvent::Show)
        if (auto *box = qobject_cast<QMessageBox *>(watched))
            Fit(*box);
    return QObject::eventFilter(watched, event);
}
