#pragma once

#include <QString>
#include <QtGlobal>

struct tagNTDIR;

// The result model's way back to the recognisers: finds the embedded
// previews of a deleted photo a file-system reader filed, by running the
// signature dispatcher in preview mode on the file's first sector.
class DeletedPhotoReparser
{
public:
    // Fills the four preview fields of previews; false when the file is not
    // recognised, cannot be read, or while a loaded scan information is not
    // saved yet (its previews come from the file).
    static bool Reparse(const QString &devicePath, quint64 sector, tagNTDIR *previews);
};
