#pragma once

#include <QObject>
#include <QString>

class QApplication;
class QMessageBox;

// Message boxes wide enough for their title bar's text: a window manager
// titles a box with its own title and the program's name ("Save Scan
// Information? — Program Name", or the name alone for a box without a title
// of its own), and a box only as wide as a short question cut that text.
// One filter for the whole program, which widens every box as it shows.
class MessageBoxTitleFit : public QObject
{
    Q_OBJECT

public:
    // Starts widening the boxes of the application (once).
    static void Install(QApplication &app);

    // The text of a window's title bar as the desktop shows it, for a
    // window titled title while the program's display name is displayName.
    static QString TitleBarText(const QString &title, const QString &displayName);
    // The least width of a box whose title bar shows text: the text in a
    // bold title font and room for the bar's icon and buttons.
    static int WidthFor(const QString &text);
    // Makes box at least WidthFor its title bar's text wide.
    static void Fit(QMessageBox &box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MessageBoxTitleFit(QObject *parent);
};
