// Draws the pictures of the results views (folders, file kinds, slides, the
// click-to-preview hint) into the folder given as the first argument.
// Plain artwork of our own; run by make_view_artwork.sh.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

// Paints a set of PNG pictures in code, each through one Save call in main that makes a
// transparent canvas and hands a painter to a lambda. The shape helpers, such as Folder, Page and
// Note, work on a grid 32 units wide, so one drawing serves icons of 32, 64 and 128 pixels. The
// lambdas layer these helpers, base shape first and mark on top. g_out is the output folder they
// share, and main has to set it before the first Save.
QString g_out;

// Calls draw at once, passing the pixels per grid unit taken from the width alone: 32 gives 1, 64
// gives 2, 128 gives 4. The painter itself arrives unscaled, so draw or its helpers must apply the
// factor.
void Save(const QString &name, int w, int h, const std::function<void(QPainter &, double)> &draw)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, w / 32.0);
    p.end();
    image.save(QDir(g_out).filePath(name));
}

// Needs a painter with no brush set, as drawPath would otherwise fill over the gradient; callers
// therefore draw the folder first. The front panel starts at y 9 and hides the lower half of the
// tab, leaving a strip 3 units high.
void Folder(QPainter &p, double s, QColor body)
{
    p.scale(s, s);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(2, 6, 12, 6), 1.5, 1.5);
    p.fillPath(tab, body.darker(115));
    QLinearGradient g(0, 8, 0, 28);
    g.setColorAt(0, body.lighter(125));
    g.setColorAt(1, body);
    QPainterPath front;
    front.addRoundedRect(QRectF(2, 9, 28, 19), 2, 2);
    p.fillPath(front, g);
    p.setPen(QPen(body.darker(140), 0.8));
    p.drawPath(front);
    // The next helper scales again from identity; at 128 pixels a leftover factor of 4 would
    // become 16. Pen and brush are not reset here, so later shapes must set their own.
    p.resetTransform();
}

void Page(QPainter &p, double s, QColor paper, QColor edge)
{
    p.scale(s, s);
    QPainterPath page;
    page.moveTo(7, 2);
    page.lineTo(20, 2);
    page.lineTo(26, 8);
    page.lineTo(26, 30);
    page.lineTo(7, 30);
    page.closeSubpath();
    p.fillPath(page, paper);
    p.setPen(QPen(edge, 0.9));
    p.drawPath(page);
    // Left open on purpose of shape: these two strokes meet the slanted edge from (20, 2) to (26,
    // 8) and complete the folded corner.
    QPainterPath fold;
    fold.moveTo(20, 2);
    fold.lineTo(20, 8);
    fold.lineTo(26, 8);
    p.drawPath(fold);
    p.resetTransform();
}

// Strokes both diagonals of r, with round caps that reach 1.3 units beyond its corners.
void Cross(QPainter &p, double s, QRectF r)
{
    p.scale(s, s);
    p.setPen(QPen(QColor(206, 40, 40), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
    p.resetTransform();
}

// Places everything as fractions of r, so the scene fits whatever frame it gets. For (8, 13, 16,
// 12) the main peak lands at (14.08, 17.2) and the sun at (20.48, 16). Both sun radii come from
// the width, which keeps it round.
void Mountain(QPainter &p, double s, QRectF r, QColor c)
{
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 214, 80));
    p.drawEllipse(QPointF(r.right() - r.width() * 0.22, r.top() + r.height() * 0.25), r.width() * 0.12,
                  r.width() * 0.12);
    QPainterPath m;
    m.moveTo(r.left(), r.bottom());
    m.lineTo(r.left() + r.width() * 0.38, r.top() + r.height() * 0.35);
    m.lineTo(r.left() + r.width() * 0.6, r.top() + r.height() * 0.65);
    m.lineTo(r.left() + r.width() * 0.75, r.top() + r.height() * 0.5);
    m.lineTo(r.right(), r.bottom());
    m.closeSubpath();
    p.fillPath(m, c);
    p.resetTransform();
}

// The point at is where the left stem's height begins, not a bounding corner: the left head
// reaches 0.28 of size to its left and the beam rises 0.1 above it. With (10, 15) and size 12, the
// stems stand at x 13 and 20.2.
void Note(QPainter &p, double s, QPointF at, double size, QColor c)
{
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(at.x(), at.y() + size * 0.8), size * 0.28, size * 0.2);
    p.drawEllipse(QPointF(at.x() + size * 0.6, at.y() + size * 0.7), size * 0.28, size * 0.2);
    p.setPen(QPen(c, size * 0.1));
    p.drawLine(QPointF(at.x() + size * 0.25, at.y() + size * 0.8), QPointF(at.x() + size * 0.25, at.y()));
    p.drawLine(QPointF(at.x() + size * 0.85, at.y() + size * 0.7), QPointF(at.x() + size * 0.85, at.y() - size * 0.1));
    p.drawLine(QPointF(at.x() + size * 0.25, at.y()), QPointF(at.x() + size * 0.85, at.y() - size * 0.1));
    p.resetTransform();
}

// Hole size and play triangle derive from the height of r, which must be above zero: the loop's
// step comes from it, and a zero step would never reach the right edge.
void Film(QPainter &p, double s, QRectF r, QColor c)
{
    p.scale(s, s);
    p.fillRect(r, c);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    const double hole = r.height() * 0.14;
    // For (8, 13, 16, 12) a hole is 1.68 wide and the step 3.024, so x runs from 9.008 to 21.104:
    // five holes per row, the last ending inside the strip.
    for (double x = r.left() + hole * 0.6; x < r.right() - hole; x += hole * 1.8) {
        p.drawRect(QRectF(x, r.top() + hole * 0.4, hole, hole));
        p.drawRect(QRectF(x, r.bottom() - hole * 1.4, hole, hole));
    }
    QPainterPath play;
    const QPointF c0 = r.center();
    play.moveTo(c0.x() - r.height() * 0.15, c0.y() - r.height() * 0.18);
    play.lineTo(c0.x() + r.height() * 0.2, c0.y());
    play.lineTo(c0.x() - r.height() * 0.15, c0.y() + r.height() * 0.18);
    play.closeSubpath();
    p.fillPath(play, Qt::white);
    p.resetTransform();
}

const QColor Blue(88, 150, 220);
const QColor Grey(160, 166, 174);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Checked after QApplication is built, because that removes the options it recognises from
    // argc and argv.
    if (argc < 2)
        return 1;
    g_out = QString::fromLocal8Bit(argv[1]);

    Save("img_Folder.png", 32, 32, [](QPainter &p, double s) { Folder(p, s, Blue); });
    Save("img_BigFolder.png", 128, 128, [](QPainter &p, double s) { Folder(p, s, Blue); });
    Save("img_FolderDeleted.png", 32, 32, [](QPainter &p, double s) {
        Folder(p, s, Grey);
        Cross(p, s, QRectF(17, 17, 10, 9));
    });
    Save("img_PhotoFolder.png", 32, 32, [](QPainter &p, double s) {
        Folder(p, s, Blue);
        Mountain(p, s, QRectF(8, 13, 16, 12), QColor(40, 120, 70));
    });
    Save("img_AudioFolder.png", 32, 32, [](QPainter &p, double s) {
        Folder(p, s, Blue);
        Note(p, s, QPointF(10, 15), 12, QColor(255, 255, 255));
    });
    Save("img_VideoFolder.png", 32, 32, [](QPainter &p, double s) {
        Folder(p, s, Blue);
        Film(p, s, QRectF(8, 13, 16, 12), QColor(40, 40, 48));
    });
    Save("img_File.png", 32, 32, [](QPainter &p, double s) { Page(p, s, Qt::white, QColor(120, 120, 130)); });
    Save("img_FileInfoDeleted.png", 32, 32, [](QPainter &p, double s) {
        Page(p, s, QColor(232, 232, 232), QColor(150, 150, 150));
        Cross(p, s, QRectF(11, 14, 11, 11));
    });
    Save("img_KindPhoto.png", 64, 64, [](QPainter &p, double s) {
        Page(p, s, Qt::white, QColor(120, 120, 130));
        Mountain(p, s, QRectF(9, 13, 15, 13), QColor(40, 120, 70));
    });
    Save("img_KindAudio.png", 64, 64, [](QPainter &p, double s) {
        Page(p, s, Qt::white, QColor(120, 120, 130));
        Note(p, s, QPointF(11, 15), 11, QColor(180, 60, 140));
    });
    Save("img_KindVideo.png", 64, 64, [](QPainter &p, double s) {
        Page(p, s, Qt::white, QColor(120, 120, 130));
        Film(p, s, QRectF(9, 13, 15, 12), QColor(40, 40, 48));
    });
    Save("audiotrack.png", 32, 32, [](QPainter &p, double s) {
        p.scale(s, s);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 240, 250));
        p.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
        // Note applies the scale itself, so the one used for the tile must be undone first.
        p.resetTransform();
        Note(p, s, QPointF(9, 10), 14, QColor(180, 60, 140));
    });
    Save("img_m4r.png", 128, 128, [](QPainter &p, double s) {
        p.scale(s, s);
        QLinearGradient g(0, 0, 0, 32);
        g.setColorAt(0, QColor(70, 80, 110));
        g.setColorAt(1, QColor(30, 34, 48));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 4, 4);
        p.resetTransform();
        Note(p, s, QPointF(9, 9), 14, QColor(235, 235, 245));
    });
    // The factor is ignored and coordinates are plain pixels, since this canvas is not a square
    // icon.
    Save("img_ClickToPreview.png", 320, 150, [](QPainter &p, double) {
        p.setPen(QPen(QColor(200, 200, 205), 2, Qt::DashLine));
        p.setBrush(QColor(250, 250, 252));
        p.drawRoundedRect(QRectF(4, 4, 312, 142), 14, 14);
        p.setPen(QPen(QColor(120, 130, 150), 5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(160, 55), 20, 20);
        // The handle starts on the lens rim: 20 pixels at 45 degrees is about 14 each way from
        // (160, 55).
        p.drawLine(QPointF(174, 69), QPointF(190, 85));
        QFont f = p.font();
        f.setPixelSize(17);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(110, 116, 128));
        p.drawText(QRectF(0, 98, 320, 30), Qt::AlignCenter, QStringLiteral("Click a file to preview it"));
    });
    Save("NoPreview.png", 320, 150, [](QPainter &p, double) {
        p.setPen(QPen(QColor(200, 200, 205), 2, Qt::DashLine));
        p.setBrush(QColor(250, 250, 252));
        p.drawRoundedRect(QRectF(4, 4, 312, 142), 14, 14);
        // A picture frame with a mountain, struck through.
        p.setPen(QPen(QColor(120, 130, 150), 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(132, 30, 56, 46), 5, 5);
        QPainterPath hill;
        hill.moveTo(138, 70);
        hill.lineTo(153, 52);
        hill.lineTo(163, 63);
        hill.lineTo(170, 56);
        hill.lineTo(182, 70);
        p.drawPath(hill);
        p.drawEllipse(QPointF(172, 42), 4, 4);
        p.setPen(QPen(QColor(190, 80, 80), 5, Qt::SolidLine, Qt::RoundCap));
        // Drawn after frame and hill so that it crosses them, overshooting the frame by 6 pixels
        // on each side.
        p.drawLine(QPointF(126, 82), QPointF(194, 24));
        QFont f = p.font();
        f.setPixelSize(17);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(110, 116, 128));
        p.drawText(QRectF(0, 98, 320, 30), Qt::AlignCenter, QStringLiteral("No Preview"));
    });
    return 0;
}
