#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <initializer_list>

class QApplication;
class QWidget;

// What gives every window the same finished look: the application style and
// palette, font substitutes for the type faces the forms name, and the
// measures of the forms (their sizes are in points of a 72-dpi screen, so
// each is taken as that many pixels, which keeps texts inside the fixed
// rectangles of the forms).
class Look
{
public:
    // Style, palette, fonts and window icon of the whole program.
    static void InstallApplicationLook(QApplication &app);
    // Font substitutes only (also done by InstallApplicationLook).
    static void InstallFontSubstitutes();
    // Every widget of the tree under root with a font of its own gets that
    // font's point size as a pixel size.
    static void AdoptFormFonts(QWidget *root);
    // The window and base colours of a widget, filled behind it.
    static void SetBackground(QWidget *widget, const QColor &colour);
    // The given palette roles of a widget in the active, inactive and
    // disabled groups.
    static void SetColourRoles(QWidget *widget, std::initializer_list<QPalette::ColorRole> roles,
                               const QColor &colour);
    // Moves a window to the middle of the primary screen, raised by the
    // given number of pixels (each half truncated toward zero).
    static void CentreOnScreen(QWidget *window, int raisedBy);
    // Moves a window over the middle of the window of `opener`, kept whole
    // on the screen that shows the opener's middle (the primary screen
    // without an opener, or when none does).
    static void CentreOver(QWidget *window, const QWidget *opener);
    // A dialog with a title bar but no close, minimise or maximise button:
    // it is ended through its own buttons. The title is asked for
    // explicitly, since a window manager otherwise draws no frame at all.
    static void SetDialogWithoutButtons(QWidget *dialog);
    // The style sheet of a check box that draws its box with the program's
    // own pictures: unchecked, checked and partly checked.
    static QString CheckBoxSheet();
};
