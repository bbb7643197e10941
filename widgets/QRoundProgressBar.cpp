/*
 * Draws a ring gauge in layers laid over one another: track, value sector, inner disc, then text.
 * The setters change the state and ask for a repaint; paintEvent does the drawing, into a square
 * image that it then copies to the widget. Two derived things are kept beside the settings: the
 * placeholder mask, renewed when the format is set, and the gradient brush, rebuilt in the next
 * paint once m_brushDirty is set. The limits are stored in order and the value is held between
 * them.
 */
#include "widgets/QRoundProgressBar.h"

#include <QConicalGradient>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kValueBlue(0, 122, 255);
const QColor kInnerDisc(250, 250, 250);
const QColor kTextGrey(111, 111, 111);
constexpr int kTrackWidth = 17;
} // namespace

QRoundProgressBar::QRoundProgressBar(QWidget *parent) : QWidget(parent) {}

QRoundProgressBar::~QRoundProgressBar() = default;

void QRoundProgressBar::setRange(double minimum, double maximum)
{
    // Limits given in the wrong order are swapped. With 0 to 100 held, setMinimum(150) therefore
    // gives the range 100 to 150, and a value of 50 is raised to 100.
    m_minimum = qMin(minimum, maximum);
    m_maximum = qMax(minimum, maximum);
    if (m_minimum > m_value)
        m_value = m_minimum;
    else if (m_value > m_maximum)
        m_value = m_maximum;
    m_brushDirty = !m_colourStops.isEmpty();
    update();
}

void QRoundProgressBar::setMinimum(double minimum)
{
    setRange(minimum, m_maximum);
}

void QRoundProgressBar::setMaximum(double maximum)
{
    setRange(m_minimum, maximum);
}

void QRoundProgressBar::setValue(double value)
{
    if (value == m_value)
        return;
    // An argument outside the range is stored as the nearer limit: 150 on a range of 0 to 100
    // becomes 100.
    m_value = m_minimum > value ? m_minimum : (m_maximum < value ? m_maximum : value);
    update();
}

void QRoundProgressBar::setValue(int value)
{
    // The conversion picks the double overload; without it the call would come back here without
    // end.
    setValue(double(value));
}

void QRoundProgressBar::setDecimalPlaces(int decimals)
{
    if (decimals < 0 || decimals == m_decimals)
        return;
    m_decimals = decimals;
    // The mask depends on the format alone and stays as it is; the call matters here for the
    // repaint it requests.
    scanFormatPlaceholders();
}

void QRoundProgressBar::setStartAngle(double degrees)
{
    if (degrees == m_startAngle)
        return;
    // Qt counts angles counterclockwise from three o'clock, so 90 is the top. The gradient starts
    // at this angle too and has to be rebuilt with it.
    m_startAngle = degrees;
    m_brushDirty = !m_colourStops.isEmpty();
    update();
}

void QRoundProgressBar::setColourStops(const QGradientStops &stops)
{
    if (stops == m_colourStops)
        return;
    m_colourStops = stops;
    m_brushDirty = true;
    update();
}

void QRoundProgressBar::setFormat(const QString &format)
{
    m_format = format;
    scanFormatPlaceholders();
}

void QRoundProgressBar::scanFormatPlaceholders()
{
    // One bit per placeholder: 1 for "%v", 2 for "%p", 4 for "%m". composeText tests these bits
    // before formatting a number, so the mask must be renewed whenever m_format changes.
    m_placeholderMask = 0;
    if (m_format.contains(QLatin1String("%v")))
        m_placeholderMask |= 1;
    if (m_format.contains(QLatin1String("%p")))
        m_placeholderMask |= 2;
    if (m_format.contains(QLatin1String("%m")))
        m_placeholderMask |= 4;
    update();
}

// A range of zero width shows 0 %.
double QRoundProgressBar::percentage(double value) const
{
    const double width = m_maximum - m_minimum;
    // On a range of 50 to 150, a value of 75 gives 25 / 100 * 100 = 25.
    return width > 0 ? (value - m_minimum) / width * 100.0 : 0.0;
}

QString QRoundProgressBar::composeText(double value) const
{
    // With the default format "%p%" and one decimal, 42.5 on a range of 0 to 100 reads "42.5%";
    // the last percent sign is plain text and stays.
    QString text = m_format;
    if (m_placeholderMask & 1)
        text.replace(QLatin1String("%v"), QString::number(value, 'f', m_decimals));
    if (m_placeholderMask & 2)
        text.replace(QLatin1String("%p"), QString::number(percentage(value), 'f', m_decimals));
    if (m_placeholderMask & 4)
        text.replace(QLatin1String("%m"), QString::number(m_maximum - m_minimum + 1, 'f', m_decimals));
    return text + QLatin1Char('\n') + tr("Complete");
}

QSize QRoundProgressBar::minimumSizeHint() const
{
    return QSize(32, 32);
}

// Turns the colour stops into a conical gradient and stores it as the Highlight brush of the
// widget's palette, where paintValue picks it up. Until stops are set, the Highlight brush the
// palette already has fills the sector.
void QRoundProgressBar::refreshValueBrush()
{
    if (!m_brushDirty)
        return;
    // Cleared before setPalette, which can itself cause another repaint; that one then finds
    // nothing to rebuild.
    m_brushDirty = false;
    QConicalGradient gradient(0.5, 0.5, m_startAngle);
    // Coordinates run from 0 to 1 over the paint device, so 0.5, 0.5 is the middle of the square
    // image at whatever size it has.
    gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
    // A conical gradient runs counterclockwise while the value grows clockwise, so the positions
    // are mirrored: a stop at 0.25 goes to 0.75, a quarter turn clockwise from the start angle.
    for (const QGradientStop &stop : m_colourStops)
        gradient.setColorAt(1.0 - stop.first, stop.second);
    QPalette pal = palette();
    pal.setBrush(QPalette::Highlight, QBrush(gradient));
    setPalette(pal);
}

void QRoundProgressBar::paintTrack(QPainter &p, const QRectF &base)
{
    p.setPen(QPen(palette().shadow().color(), kTrackWidth, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    // The pen straddles the arc, so the arc is drawn in by 8, about half the track width, to keep
    // the stroke near the edge of base.
    const QRect arc(int(base.x() + 8), int(base.y() + 8), int(base.width() - 16), int(base.height() - 15));
    // drawArc takes sixteenths of a degree. From 317 the arc runs 266 degrees counterclockwise to
    // 583, which is 223, and leaves a gap of 94 degrees centred on 270, the bottom.
    p.drawArc(arc, 317 * 16, 266 * 16);
}

void QRoundProgressBar::paintValue(QPainter &p, const QRectF &base, double sweep)
{
    // At the minimum neither the sector nor the dots are drawn, only the track shows.
    if (m_value == m_minimum)
        return;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(base.center());
    // A negative sweep goes clockwise. arcTo joins the centre to the start of the arc with a line,
    // so the path becomes a pie slice, and the inner disc later hides all but its rim.
    path.arcTo(base, m_startAngle, -sweep);
    path.lineTo(base.center());
    p.setBrush(palette().brush(QPalette::Highlight));
    p.setPen(QPen(kValueBlue, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawPath(path);

    // The dots sit where the ring's ends lie on a 210-pixel gauge.
    p.setPen(QPen(kValueBlue, 8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawArc(QRect(32, 169, 8, 8), -135 * 16, 180 * 16);
    // The end dot appears only above 99 percent, when the sector has all but reached its end.
    if (percentage(m_value) > 99)
        p.drawEllipse(QRect(171, 167, 8, 8));
}

void QRoundProgressBar::paintCentreText(QPainter &p, const QRectF &inner)
{
    // An empty format hides the whole text, the word "Complete" included.
    if (m_format.isEmpty())
        return;
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPointSize(24);
    p.setFont(font);
    p.setPen(kTextGrey);
    p.drawText(inner, Qt::AlignCenter, composeText(m_value));
}

void QRoundProgressBar::paintEvent(QPaintEvent *)
{
    const int side = qMin(width(), height());
    const QRectF base(1, 1, side - 2, side - 2);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Must come before paintValue, which reads the brush from the palette.
    refreshValueBrush();
    // A new QImage holds undefined pixels, so the whole of it is filled before anything is drawn.
    p.fillRect(image.rect(), palette().window());
    paintTrack(p, base);
    const double width = m_maximum - m_minimum;
    const double sweep = width > 0 ? 270.0 / width * m_value : 0.0;
    paintValue(p, base, sweep);
    // The disc covers 84 percent of the side and leaves the ring visible: at 210 pixels it is
    // 176.4 wide and starts 16.8 from the edge.
    const double d = side * 0.84;
    const double offset = (side - d) * 0.5;
    const QRectF inner(offset, offset, d, d);
    p.setPen(QPen(kInnerDisc, 0));
    p.setBrush(kInnerDisc);
    p.drawEllipse(inner);
    paintCentreText(p, inner);
    // Painting on the image is finished before the image is drawn onto the widget.
    p.end();

    QPainter out(this);
    out.fillRect(base, palette().window());
    out.drawImage(0, 0, image);
}
