#pragma once

class QTreeWidget;
class QWidget;

// Keyboard use of the program's windows: Tab reaches every button, check box
// and list below a window, Return and Enter press the focused button as
// Space does, and a picture button shows the style's focus frame once it has
// the keyboard focus.
class KeyboardAccess
{
public:
    // For the controls made so far below root.
    static void Enable(QWidget *root);
    // A list whose rows are chosen by clicks: a row the keys select (arrow
    // keys, type-ahead, Space) is chosen as a click on it would be
    // (itemClicked), and Return or Enter
    // on the chosen row acts as a double-click (itemDoubleClicked).
    static void ChooseRowsByKeyboard(QTreeWidget *tree);
};
