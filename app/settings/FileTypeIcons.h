#pragma once

#include <QIcon>
#include <QString>

// The small picture beside a file type in the tables that list types, chosen
// by the type id alone: pictures of the format or of the camera maker for the
// built-in types, the generic file picture for every type the user added.
// The header table of the preferences and the file-type selection differ in
// three ids (37, 46, 94).
class FileTypeIcons
{
public:
    enum class Table { HeaderList, FileTypeSelection };

    // The resource path of the picture (":/images/...").
    static QString PicturePath(uint typeId, Table table);
    // The picture as an icon (48 x 48, drawn smaller by the tables); never null.
    static QIcon Icon(uint typeId, Table table);
};
