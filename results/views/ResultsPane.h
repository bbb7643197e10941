#pragma once

// The widgets of the results window that the views work on. The window fills
// one of these with its own widgets; tests fill one with widgets of their
// own. Any pointer may be null: the views then leave that widget alone.

class CoverFlowSlides;
class MyLeftTreeWidget;
class MyListWidget;
class MyRightTreeWidget;
class QAbstractButton;
class QLabel;
class QProgressBar;
class QSlider;
class QTreeWidget;
class QWidget;

struct ResultsPane
{
    // Item views.
    MyLeftTreeWidget *LeftTree = nullptr;
    MyRightTreeWidget *DetailsTree = nullptr;
    MyListWidget *ListView = nullptr;

    // The four view buttons of the tool bar (checkable).
    QAbstractButton *DetailsViewButton = nullptr;
    QAbstractButton *ThumbViewButton = nullptr;
    QAbstractButton *ColumnViewButton = nullptr;
    QAbstractButton *CoverFlowViewButton = nullptr;
    // Tool bar and status bar commands.
    QAbstractButton *BackButton = nullptr;
    QAbstractButton *RecoverToolButton = nullptr;
    QAbstractButton *RecoverButton = nullptr;       // the form's "RecoverButton"
    QAbstractButton *PreferencesButton = nullptr;
    // List-mode buttons (checkable) and the bar behind them.
    QAbstractButton *NormalListButton = nullptr;
    QAbstractButton *FileListButton = nullptr;
    QAbstractButton *FilteredListButton = nullptr;
    QWidget *ListModeBar = nullptr;

    // Build progress and thumbnail zoom of the tool bar.
    QProgressBar *BuildProgressBar = nullptr;
    QSlider *ZoomSlider = nullptr;
    QWidget *ZoomOutIcon = nullptr;
    QWidget *ZoomInIcon = nullptr;

    // Preview area.
    QWidget *PreviewPane = nullptr;
    QLabel *PreviewPicture = nullptr;
    QLabel *PreviewHint = nullptr;
    QLabel *ListPreviewHint = nullptr;
    QLabel *PreviewTextPanel = nullptr;
    QLabel *PreviewTextLabel = nullptr;
    QLabel *SlideNameLabel = nullptr;               // also: the item-name label

    // Status texts.
    QLabel *MarkedStatusLabel = nullptr;
    QLabel *FoundTotalsLabel = nullptr;             // the window's DriveTextLabel

    // Cover flow: the widget to show and hide, and its slides.
    QWidget *CoverFlowWidget = nullptr;
    CoverFlowSlides *CoverFlow = nullptr;

    // The kept trees of the three list modes, never shown.
    QTreeWidget *HiddenNormalTree = nullptr;        // also: NormalListStore
    QTreeWidget *HiddenFileListTree = nullptr;      // also: FileListStore
    QTreeWidget *HiddenFilteredTree = nullptr;      // also: FilteredListStore
};
