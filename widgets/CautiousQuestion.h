#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// Questions whose "yes" may cost the user data: the box offers one button
// that goes ahead and Cancel, and Cancel is what Return and Escape press.
class CautiousQuestion
{
public:
    // Adds goAhead and Cancel to box, shows it, and says whether goAhead
    // was pressed.
    static bool Ask(QMessageBox &box, const QString &goAhead);
    // Asks whether to write to a destination on the source's own drive.
    static bool ProceedOnSourceDrive(QWidget *parent);
};
