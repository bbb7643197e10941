/*
 * Sets the style, palette, font and window icon of the whole application, and offers helpers that
 * adjust the fonts, colours, position or flags of the widgets passed to them.
 * InstallApplicationLook runs the complete setup; it and InstallFontSubstitutes both choose their
 * family through PreferredSans. The helpers keep no state between calls.
 */
#include "widgets/Look.h"

#include "widgets/AppResources.h"
#include "widgets/ApplicationStyle.h"
#include "widgets/FocusRing.h"
#include "widgets/MessageBoxTitleFit.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QWidget>

namespace {

QString PreferredSans()
{
    // Database names may carry a foundry ("Nimbus Sans [urw]"): ask what a
    // font of that family resolves to.
    for (const char *name : {"Nimbus Sans", "Liberation Sans", "DejaVu Sans"}) {
        const QString family = QString::fromLatin1(name);
        // QFontInfo names the font really used, so a family that is not installed comes back under
        // another name and fails the test.
        if (QFontInfo(QFont(family)).family().startsWith(family))
            return family;
    }
    return QStringLiteral("Sans Serif");
}

} // namespace

void Look::InstallFontSubstitutes()
{
    const QString sans = PreferredSans();
    // A form asking for Arial where it is not installed gets the preferred family, then DejaVu
    // Sans.
    for (const char *face : {"Lucida Grande", "Helvetica Neue", "Helvetica", "Segoe UI", "Segoe UI Semibold 8",
                             "Arial", "Tahoma"})
        QFont::insertSubstitutions(QString::fromLatin1(face), {sans, QStringLiteral("DejaVu Sans")});
}

void Look::InstallApplicationLook(QApplication &app)
{
    AppResources::Ensure();
    InstallFontSubstitutes();
    // QApplication takes ownership of the style.
    QApplication::setStyle(new ApplicationStyle);
    QApplication::setPalette(ApplicationStyle::StandardPalette());
    QFont font(PreferredSans());
    font.setPixelSize(13);
    QApplication::setFont(font);
    app.setWindowIcon(QIcon(QStringLiteral(":/images/img_AppIcon.png")));
    FocusRing::Install(app);
    MessageBoxTitleFit::Install(app);
}

void Look::AdoptFormFonts(QWidget *root)
{
    if (root == nullptr)
        return;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren leaves out root itself.
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        // Widgets without this mark inherit their font, and so follow a converted parent.
        if (!w->testAttribute(Qt::WA_SetFont))
            continue;
        QFont f = w->font();
        // A font sized in pixels reports a point size of -1, so a second call leaves converted
        // widgets alone.
        if (!(f.resolveMask() & QFont::SizeResolved) || f.pointSizeF() <= 0)
            continue;
        // 12.5 points become 13 pixels.
        f.setPixelSize(qRound(f.pointSizeF()));
        w->setFont(f);
    }
}

void Look::SetBackground(QWidget *widget, const QColor &colour)
{
    SetColourRoles(widget, {QPalette::Window, QPalette::Base}, colour);
    widget->setAutoFillBackground(true);
}

void Look::SetColourRoles(QWidget *widget, std::initializer_list<QPalette::ColorRole> roles, const QColor &colour)
{
    QPalette p = widget->palette();
    // A group left out would keep its old colour, which would show when the window loses focus or
    // the widget is disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (QPalette::ColorRole r : roles)
            p.setColor(g, r, colour);
    widget->setPalette(p);
}

void Look::CentreOnScreen(QWidget *window, int raisedBy)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect desktop = screen->geometry();
    window->move((desktop.width() - window->width()) / 2, (desktop.height() - window->height()) / 2 - raisedBy);
}

void Look::CentreOver(QWidget *window, const QWidget *opener)
{
    const QWidget *over = opener ? opener->window() : nullptr;
    // screenAt gives null when the middle of the opener lies off every screen, hence the fallback
    // below.
    const QScreen *screen = over ? QGuiApplication::screenAt(over->frameGeometry().center()) : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect room = screen->availableGeometry();
    // A hidden opener still decides the screen, but the window then goes to the middle of that
    // screen's free area.
    const QPoint middle = over && over->isVisible() ? over->frameGeometry().center() : room.center();
    QRect place(QPoint(0, 0), window->frameGeometry().size());
    place.moveCenter(middle);
    // Past the screen's edge the window goes back inside; one larger than
    // the screen keeps its top left corner on it.
    place.moveLeft(qMax(room.left(), qMin(place.left(), room.right() + 1 - place.width())));
    // QRect's bottom() is top + height - 1, hence the + 1: in an area of rows 0 to 999, a window
    // 300 high placed at 800 moves up to 700.
    place.moveTop(qMax(room.top(), qMin(place.top(), room.bottom() + 1 - place.height())));
    window->move(place.topLeft());
}

void Look::SetDialogWithoutButtons(QWidget *dialog)
{
    // CustomizeWindowHint turns off the default title bar hints, so only those listed remain.
    // Changing the flags hides a visible window, so call this before showing the dialog.
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint);
}

QString Look::CheckBoxSheet()
{
    return QStringLiteral(
        "QCheckBox::indicator:unchecked {image: url(:/images/Resources/img_UnSelectCheckBox.png);}"
        "QCheckBox::indicator:checked {image: url(:/images/Resources/img_SelectCheckBox.png);}"
        "QCheckBox::indicator:indeterminate {image: url(:/images/Resources/img_PartiallyCheckBox.png);}");
}
