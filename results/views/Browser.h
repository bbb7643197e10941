#pragma once

#include "results/views/PictureFlow.h"

// The results window's cover flow: a PictureFlow whose key handling the
// window can also call (KeyPressSlot). Registered as the window's cover
// flow.
class Browser : public PictureFlow
{
    Q_OBJECT

public:
    explicit Browser(QWidget *parent = nullptr);

public slots:
    void KeyPressSlot(QKeyEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
