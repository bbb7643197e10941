// Draws the pictures of the update dialogs and the Update preferences page
// into the folder given as the first argument, which already holds
// img_Product.png. Plain artwork of our own; run by make_update_artwork.sh.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBlue(0x1f, 0x6f, 0xd8);
const QColor kGreen(0x2f, 0xa8, 0x5f);
const QColor kRule(0xc8, 0xcd, 0xd4);

QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A round badge with an arrow pointing down into a tray.
void DownloadBadge(QPainter &p, const QPointF &centre, double radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 45));
    p.drawEllipse(centre + QPointF(0, 2), radius, radius);
    QLinearGradient g(centre.x(), centre.y() - radius, centre.x(), centre.y() + radius);
    g.setColorAt(0, kGreen.lighter(125));
    g.setColorAt(1, kGreen.darker(115));
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius - 2, radius - 2);
    const double u = radius / 10.0;
    QPainterPath arrow;
    arrow.moveTo(centre + QPointF(-1.6 * u, -5.5 * u));
    arrow.lineTo(centre + QPointF(1.6 * u, -5.5 * u));
    arrow.lineTo(centre + QPointF(1.6 * u, 0));
    arrow.lineTo(centre + QPointF(4.2 * u, 0));
    arrow.lineTo(centre + QPointF(0, 4.2 * u));
    arrow.lineTo(centre + QPointF(-4.2 * u, 0));
    arrow.lineTo(centre + QPointF(-1.6 * u, 0));
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.fillRect(QRectF(centre.x() - 4.5 * u, centre.y() + 5.2 * u, 9 * u, 1.4 * u), Qt::white);
}

// The left column of the offer and download dialogs; the rest stays clear
// so that the dialog's own background and widgets show through.
void SoftwareUpdate(const QString &out)
{
    QImage image = Canvas(481, 369);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QLinearGradient column(0, 0, 0, 369);
    column.setColorAt(0, QColor(0xee, 0xf4, 0xfc));
    column.setColorAt(1, QColor(0xdc, 0xe6, 0xf4));
    p.fillRect(QRectF(0, 0, 136, 369), column);
    QLinearGradient band(0, 0, 0, 369);
    band.setColorAt(0, kBlue.lighter(130));
    band.setColorAt(1, kBlue);
    p.fillRect(QRectF(0, 0, 4, 369), band);
    p.fillRect(QRectF(136, 0, 1, 369), kRule);
    p.fillRect(QRectF(137, 0, 1, 369), QColor(255, 255, 255, 200));
    const QImage product(QDir(out).filePath(QStringLiteral("img_Product.png")));
    p.drawImage(QRectF(14, 34, 108, 108), product);
    DownloadBadge(p, QPointF(104, 126), 20);
    p.end();
    image.save(QDir(out).filePath(QStringLiteral("img_SoftwareUpdate.png")));
}

// The thin rule under the controls of a preferences page.
void PageLine(const QString &out)
{
    QImage image = Canvas(460, 20);
    QPainter p(&image);
    QLinearGradient g(0, 0, 460, 0);
    g.setColorAt(0, QColor(kRule.red(), kRule.green(), kRule.blue(), 0));
    g.setColorAt(0.1, kRule);
    g.setColorAt(0.9, kRule);
    g.setColorAt(1, QColor(kRule.red(), kRule.green(), kRule.blue(), 0));
    p.fillRect(QRectF(0, 9, 460, 1), g);
    p.fillRect(QRectF(20, 10, 420, 1), QColor(255, 255, 255, 220));
    p.end();
    image.save(QDir(out).filePath(QStringLiteral("img_MainPageLine.png")));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 1;
    const QString out = QString::fromLocal8Bit(argv[1]);
    SoftwareUpdate(out);
    PageLine(out);
    return 0;
}
