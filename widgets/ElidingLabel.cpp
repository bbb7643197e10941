/*
 * Draws a label's text cut to the present width and keeps the tooltip in step with it. Resizing
 * and painting both compare the full with the shortened text; the result decides whether the
 * tooltip is set and who does the drawing.
 */
#include "widgets/ElidingLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>

ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{
    // Ignored makes the layout disregard the text's width, so a long text cannot widen the window.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

QString ElidingLabel::FullText() const
{
    const QString raw = text();
    if (!Qt::mightBeRichText(raw) && textFormat() != Qt::RichText)
        return raw;
    QTextDocument doc;
    doc.setHtml(raw);
    // simplified() turns line breaks and runs of spaces into single spaces, leaving one line to
    // measure.
    return doc.toPlainText().simplified();
}

QString ElidingLabel::ShownText() const
{
    // The margin counts on both sides; qMax keeps a very narrow label from asking for a negative
    // width.
    return fontMetrics().elidedText(FullText(), Qt::ElideRight, qMax(0, contentsRect().width() - 2 * margin()));
}

bool ElidingLabel::IsElided() const
{
    return ShownText() != FullText();
}

QSize ElidingLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidingLabel::SyncToolTip()
{
    if (IsElided()) {
        const QString whole = FullText();
        // Setting it only on a change spares needless tooltip events, as this runs on every paint.
        if (toolTip() != whole)
            setToolTip(whole);
        m_ownToolTip = true;
    } else if (m_ownToolTip) {
        setToolTip(QString());
        m_ownToolTip = false;
    }
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    SyncToolTip();
}

void ElidingLabel::paintEvent(QPaintEvent *event)
{
    // The text may have changed since the last resize: the tooltip follows.
    SyncToolTip();
    if (!IsElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // QLabel's own painting is bypassed here, so the frame must be drawn by hand.
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()) & ~int(Qt::TextWordWrap), palette(), isEnabled(),
                          ShownText(), foregroundRole());
}
