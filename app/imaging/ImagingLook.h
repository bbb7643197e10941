#pragma once

#include <QString>

class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;

// What the two imaging windows share: the toolbar with Back and Continue on
// the left and Preferences and Help in the middle, the button faces, and
// the description at the top.
class ImagingLook
{
public:
    struct ToolButtons
    {
        QPushButton *Back = nullptr;
        QPushButton *Run = nullptr;
        QPushButton *Preferences = nullptr;
        QPushButton *Help = nullptr;
    };

    static ToolButtons AddToolBar(QMainWindow *window);
    // "QPushButton{border-image: ...}" for the normal, hover, pressed and
    // (when not empty) disabled faces.
    static QString ButtonSheet(const QString &normal, const QString &pressed, const QString &disabled);
    // The "Create Image" heading with its paragraph.
    static QLabel *DescriptionLabel(QWidget *parent);
    // A button that shows its text on the blank button face.
    static QPushButton *TextButton(const QString &text, QWidget *parent);
};
