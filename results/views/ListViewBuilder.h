#pragma once

#include <QSize>

class QTreeWidgetItem;
class ResultsViewContext;

// Fills the list widget with one ImageItem per child entry of a left item,
// for the thumbnail view (62-pixel pictures, elided names, zoom slider) or
// the column view (16-pixel icons). Items are made first and added in one
// batch; the widget's properties are set once.
class ListViewBuilder
{
public:
    explicit ListViewBuilder(ResultsViewContext &context);

    void ShowRightThumbAndListWidgetItem(QTreeWidgetItem *leftItem);

    // Picture size, item size hint, text width and spacing of the active view.
    // A thumbnail cell: the picture above a caption that holds a name of
    // twelve characters (eight, a dot and three) beside the check box.
    static constexpr int ThumbCellWidth = 124;
    static constexpr int ThumbCellHeight = 90;
    struct Layout
    {
        int Picture = 0;
        QSize ItemSize;
        int TextWidth = 0;
        int Spacing = -1; // -1: unchanged
    };
    Layout ActiveLayout() const;
    // "ShowThumbPreview" of the preview settings; false when missing.
    static bool ShowThumbPreview();

private:
    ResultsViewContext &m_ctx;
};
