#pragma once

#include <QIcon>
#include <QListWidgetItem>
#include <QSize>
#include <QString>

// One item of the list and thumbnail views: a found file or folder with the
// ids, flags and names the views need. Kept light (no QObject part, and the
// look every item shares, the 10-point font, the white background and the
// size hint, the check state it was made with, its first icon and its text
// when that is the file name, are answered by data() from the item's own
// fields rather than stored again as item data) because a view may hold a
// million of them. A value set with setData() (setCheckState()...) comes
// first.
class ImageItem : public QListWidgetItem
{
public:
    static constexpr int Type = QListWidgetItem::UserType + 1;

    // Adds itself to view when view is not null (the list fill passes null
    // and adds the items in one batch).
    ImageItem(int thumbWidth, int thumbHeight, const QString &fileName, const QString &auxText, quint8 flags,
              quint8 deleted, quint8 hasThumbnail, qint64 parentId, qint64 id, const QIcon &icon,
              const QString &text, QListWidget *view, int type = Type);

    // The ImageItem behind a list item, or null for any other kind of item.
    static ImageItem *From(QListWidgetItem *item);

    QVariant data(int role) const override;

    qint64 GetId() const { return Id; }
    qint64 GetParentId() const { return ParentId; }
    quint8 GetFlags() const { return Flags; }
    int IsThumbnailItem() const { return HasThumbnail; }
    QString GetFileName() const { return FileName; }

    quint8 HasThumbnail = 0;
    quint32 CheckCode = 0;      // recorded check code: 0 unchecked, 1 checked, 2 partly
    QString AuxText;            // upper-case extension of a file, empty for a folder
    QString FileName;
    int ThumbWidth = 0;
    int ThumbHeight = 0;
    quint8 Deleted = 0;
    qint64 ParentId = 0;
    qint64 Id = 0;
    quint8 Flags = 0;
    bool WhiteBackground = false; // the background role answers white
    QSize SizeHint;               // the size hint role answers this when valid
    qint8 FirstCheckState = -1;   // the check state role answers this when not negative

private:
    QIcon m_icon;                 // the decoration role answers this
    bool m_textIsFileName = false; // the display role answers FileName
};
