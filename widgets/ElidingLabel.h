#pragma once

#include <QLabel>

// A one-line label that never asks for more width than its layout gives it:
// a text longer than the label is shown cut at its end with an ellipsis, and
// the whole text becomes the label's tooltip while it is cut. Rich text is
// measured and drawn by its plain words, in the label's own font and colour.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    // The text as the user reads it (rich text without its markup).
    QString FullText() const;
    // The text as it is drawn at the label's present width.
    QString ShownText() const;
    bool IsElided() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void SyncToolTip();

    bool m_ownToolTip = false;
};
