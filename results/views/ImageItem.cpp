/*
 * Answers the views' questions about an item from its plain fields, so that little has to be
 * stored per item. data() asks the base class first and turns to the fields only when nothing is
 * stored for the role. Writing a public field sends no change signal, so a view already showing
 * the item is not told.
 */
#include "results/views/ImageItem.h"

#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QListWidget>

namespace {

// The application's font at 10 points, made again only when the
// application's font changes.
QFont ItemFont()
{
    static QFont base;
    static QFont sized;
    static bool made = false;
    const QFont current = QGuiApplication::font();
    if (!made || !(current == base)) {
        base = current;
        sized = current;
        sized.setPointSize(10);
        made = true;
    }
    return sized;
}

} // namespace

ImageItem::ImageItem(int thumbWidth, int thumbHeight, const QString &fileName, const QString &auxText,
                     quint8 flags, quint8 deleted, quint8 hasThumbnail, qint64 parentId, qint64 id,
                     const QIcon &icon, const QString &text, QListWidget *view, int type)
    : QListWidgetItem(nullptr, type)
    , HasThumbnail(hasThumbnail)
    , AuxText(auxText)
    , FileName(fileName)
    , ThumbWidth(thumbWidth)
    , ThumbHeight(thumbHeight)
    , Deleted(deleted)
    , ParentId(parentId)
    , Id(id)
    , Flags(flags)
    , m_icon(icon)
    , m_textIsFileName(text == fileName)
{
    // Text equal to the file name is not stored; data() returns FileName for it.
    if (!m_textIsFileName)
        setText(text);
    // The base class gets no view, so the item joins the list only here, with all its fields set.
    if (view)
        view->addItem(this);
}

QVariant ImageItem::data(int role) const
{
    QVariant stored = QListWidgetItem::data(role);
    if (stored.isValid())
        return stored;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (m_textIsFileName)
            return FileName;
        break;
    case Qt::DecorationRole:
        return m_icon; // even a null one, as an icon handed to the item always was
    case Qt::FontRole:
        return ItemFont();
    case Qt::BackgroundRole:
        if (WhiteBackground) {
            static const QBrush white(Qt::white);
            return white;
        }
        break;
    // While the state is negative the answer stays invalid, and the view draws no check box.
    case Qt::CheckStateRole:
        if (FirstCheckState >= 0)
            return int(FirstCheckState);
        break;
    case Qt::SizeHintRole:
        if (SizeHint.isValid())
            return SizeHint;
        break;
    default:
        break;
    }
    return stored;
}

// Goes by the type number alone: an ImageItem made with another type is turned away too.
ImageItem *ImageItem::From(QListWidgetItem *item)
{
    if (!item || item->type() != Type)
        return nullptr;
    return static_cast<ImageItem *>(item);
}
