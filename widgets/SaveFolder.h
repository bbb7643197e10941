#pragma once

#include <QString>

// Where the program's save dialogs start: the folder the user last saved a
// scan or an image into in this run, or the home folder, never the
// process's working folder.
class SaveFolder
{
public:
    // The proposed path of a save dialog: `fileName` in the start folder.
    static QString Proposal(const QString &fileName);
    // The start folder itself.
    static QString Start();
    // Keeps the folder of a path the user chose in a save dialog.
    static void Remember(const QString &chosenPath);
    static void Forget(); // tests
};
