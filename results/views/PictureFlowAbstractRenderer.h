#pragma once

struct CoverFlowState;
class QWidget;

// Draws a cover flow from its state into its widget. The widget sets the
// state and itself, calls SetUpBuffer once, PaintView from its paint event,
// and raises NeedsRedraw when anything changed.
class PictureFlowAbstractRenderer
{
public:
    virtual ~PictureFlowAbstractRenderer() = default;

    virtual void SetUpBuffer() = 0;
    virtual void PaintView() = 0;

    const CoverFlowState *State = nullptr;
    QWidget *Widget = nullptr;
    bool NeedsRedraw = false;
};
