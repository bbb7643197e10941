#pragma once

// Small look helpers shared by the results window and its dialogs: the
// window's font, text colours and pane backgrounds.

#include <QColor>
#include <QFont>

class QAbstractItemView;
class QWidget;

namespace WindowLook {

// The window's font at a point size ("Lucida Grande"; the platform's sans
// serif stands in where it is not installed).
QFont LookFont(int pointSize, bool bold = false);

// Text colour in the active and inactive groups, and the disabled colour.
void SetTextColours(QWidget *widget, const QColor &text, const QColor &disabled);

// Base and Window colour in all groups, with the background filled.
void SetBackground(QWidget *widget, const QColor &colour);

// The program's item-view style on a view and its two scroll bars.
void ApplyViewStyle(QAbstractItemView *view);

} // namespace WindowLook
