#include "results/views/ImageItem.h"

#include <QFont>

ImageItem::ImageItem(int thumbWidth, int thumbHeight, const QString &fileName, const QString &auxText,
                     quint8 flags, quint8 deleted, quint8 hasThumbnail, qint64 parentId, qint64 id,
                     const QIcon &icon, const QString &text, QListWidget *view, int type)
    : QListWidgetItem(icon, text, view, type)
    , HasThumbnail(hasThumbnail)
    , DisplayText(text)
    , AuxText(auxText)
    , FileName(fileName)
    , ThumbWidth(thumbWidth)
    , ThumbHeight(thumbHeight)
    , Deleted(deleted)
    , ParentId(parentId)
    , Id(id)
    , Flags(flags)
{
    const QVariant stored = data(Qt::FontRole);
    QFont font = stored.canConvert<QFont>() ? stored.value<QFont>() : QFont();
    font.setPointSize(10);
    setData(Qt::FontRole, font);
    setData(Qt::DecorationRole, icon);
}

ImageItem *ImageItem::From(QListWidgetItem *item)
{
    if (!item || item->type() != Type)
        return nullptr;
    return static_cast<ImageItem *>(item);
}
