// Draws the program's own artwork into PNG files (and GIF frames that
// make_artwork.sh joins). Run through make_artwork.sh; the results are
// committed under resources/images/.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>

namespace {

// Root of the PNG output, set from the first argument before anything is drawn. save() puts it
// before each name, and animationFrames() reads the side picture back from it.
QString g_out;

// One palette for the logos, buttons, check boxes and step pictures, so changing a value here
// recolours them together and keeps the set matching.
const QColor kBlue(0x1f, 0x6f, 0xd8);
const QColor kBlueLight(0x4d, 0x9c, 0xff);
const QColor kBlueDark(0x14, 0x4f, 0xa8);
const QColor kInk(0x2b, 0x2f, 0x36);
const QColor kGrey(0x8a, 0x90, 0x99);

// A QImage made from a size and format starts with undefined pixels, so the fill is what makes the
// untouched parts transparent. The premultiplied format is the one QPainter blends into most
// directly.
QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The name may carry a subfolder, as in "Resources/img_Help.png", so the folder is taken from the
// joined path and created first. A failed write is reported on stderr and the run goes on to the
// next picture; the exit code does not show it.
void save(const QImage &img, const QString &name)
{
    const QString path = g_out + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// The size is in pixels, not points, so text keeps its place in the fixed layouts whatever
// resolution the screen reports. Where the named family is not installed Qt substitutes another
// one, whose widths can differ; the text boxes should be looked at again then.
QFont font(int px, int weight = QFont::Normal, bool italic = false)
{
    QFont f(QStringLiteral("Nimbus Sans"));
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Render hints belong to the painter and not to the image, so each new QPainter that draws curves,
// slanted lines or text needs this call before its first shape.
void setup(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// The product mark: a rounded blue tile holding a photo frame with a
// mountain, a note and a play triangle.
void drawMark(QPainter &p, const QRectF &r)
{
    // The layers are painted from back to front: shadow, tile, gloss, photo, badge. The
    // surrounding save and restore hand the caller's pen and brush back unchanged.
    p.save();
    // The corner radius, like the other measures here, is a share of the rectangle, so one routine
    // serves the 84-pixel progress logo and the 224-pixel application icon. Callers pass squares;
    // the inner parts are scaled by width alone.
    const qreal rad = r.width() * 0.22;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kBlueLight);
    g.setColorAt(1, kBlueDark);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(r.translated(0, r.height() * 0.03), rad, rad);
    p.setBrush(g);
    p.drawRoundedRect(r, rad, rad);
    // gloss
    QLinearGradient gl(r.topLeft(), QPointF(r.left(), r.center().y()));
    // The gloss fades to nothing exactly at the middle of the tile, where its half-height
    // rectangle ends, so no edge shows there.
    gl.setColorAt(0, QColor(255, 255, 255, 70));
    gl.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(gl);
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2), rad, rad);
    // photo frame
    const qreal u = r.width() / 100.0;
    // From here on the tile is a grid of 100 units by its width. The photo covers 20 to 80 across
    // and 24 to 70 down; in the 116-pixel mark of the top logo a unit is 1.16 pixels and the photo
    // about 70 x 53.
    QRectF photo(r.left() + 20 * u, r.top() + 24 * u, 60 * u, 46 * u);
    p.setBrush(Qt::white);
    p.drawRoundedRect(photo, 5 * u, 5 * u);
    QRectF inner = photo.adjusted(5 * u, 5 * u, -5 * u, -5 * u);
    QLinearGradient sky(inner.topLeft(), inner.bottomLeft());
    sky.setColorAt(0, QColor(0xbf, 0xe0, 0xff));
    sky.setColorAt(1, QColor(0xe8, 0xf4, 0xff));
    p.setBrush(sky);
    p.drawRect(inner);
    p.setBrush(QColor(0xff, 0xc1, 0x3b));
    p.drawEllipse(QPointF(inner.right() - 9 * u, inner.top() + 9 * u), 5 * u, 5 * u);
    // The ridge points are fractions of the inner picture, with y growing downwards: 0.35 is the
    // high peak, 0.7 the dip and 0.5 the lower peak. Starting and ending in the bottom corners
    // lets the closing line run along the picture's lower edge.
    QPainterPath hills;
    hills.moveTo(inner.bottomLeft());
    hills.lineTo(inner.left() + inner.width() * 0.35, inner.top() + inner.height() * 0.35);
    hills.lineTo(inner.left() + inner.width() * 0.6, inner.top() + inner.height() * 0.7);
    hills.lineTo(inner.left() + inner.width() * 0.75, inner.top() + inner.height() * 0.5);
    hills.lineTo(inner.bottomRight());
    hills.closeSubpath();
    p.setBrush(QColor(0x2f, 0xa8, 0x5f));
    p.drawPath(hills);
    // note and play badge
    p.setBrush(QColor(0xff, 0x7a, 0x45));
    // The badge reaches from 61 to 87 units both ways and so overlaps the photo's lower right
    // corner at (80, 70); it has to be painted after the photo.
    p.drawEllipse(QPointF(r.left() + 74 * u, r.top() + 74 * u), 13 * u, 13 * u);
    QPainterPath play;
    // The triangle runs from 70 to 81 units, not evenly about the badge's centre at 74: its centre
    // of area, (70 + 70 + 81) / 3 = 73.7, is what lies there, and that makes it look centred.
    play.moveTo(r.left() + 70 * u, r.top() + 67 * u);
    play.lineTo(r.left() + 81 * u, r.top() + 74 * u);
    play.lineTo(r.left() + 70 * u, r.top() + 81 * u);
    play.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(play);
    p.restore();
}

void drawCameraGlyph(QPainter &p, const QRectF &r, const QColor &c)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The camera, note, film and disk glyphs share this grid: 40 units across the rectangle's
    // width, with heights on the same scale. A rectangle that is not square therefore does not
    // stretch a glyph.
    const qreal u = r.width() / 40.0;
    QPainterPath body;
    body.addRoundedRect(QRectF(r.left(), r.top() + 8 * u, 40 * u, 26 * u), 5 * u, 5 * u);
    body.addRoundedRect(QRectF(r.left() + 13 * u, r.top() + 3 * u, 14 * u, 8 * u), 2 * u, 2 * u);
    QPainterPath lens;
    lens.addEllipse(QPointF(r.left() + 20 * u, r.top() + 21 * u), 9 * u, 9 * u);
    // The lens is cut out of the body rather than painted over it, which leaves a clear ring
    // between radius 9 and 5.5. The button's own gradient shows through, so the glyph needs no
    // knowledge of its background.
    p.drawPath(body.subtracted(lens));
    p.drawEllipse(QPointF(r.left() + 20 * u, r.top() + 21 * u), 5.5 * u, 5.5 * u);
    p.restore();
}

void drawNoteGlyph(QPainter &p, const QRectF &r, const QColor &c)
{
    p.save();
    const qreal u = r.width() / 40.0;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The heads reach to 18 and 38 units on the right, under the stems at 16 to 19 and 36 to 39,
    // so head and stem join without a gap.
    p.drawEllipse(QPointF(r.left() + 11 * u, r.top() + 30 * u), 7 * u, 5.5 * u);
    p.drawEllipse(QPointF(r.left() + 31 * u, r.top() + 26 * u), 7 * u, 5.5 * u);
    p.drawRect(QRectF(r.left() + 16 * u, r.top() + 6 * u, 3 * u, 24 * u));
    p.drawRect(QRectF(r.left() + 36 * u, r.top() + 2 * u, 3 * u, 24 * u));
    // The beam spans from the left stem's outer edge at 16 to the right stem's at 39 and rises 5
    // units on the way. It lies over both square stem tops, which would otherwise stick out as
    // steps.
    QPainterPath beam;
    beam.moveTo(r.left() + 16 * u, r.top() + 6 * u);
    beam.lineTo(r.left() + 39 * u, r.top() + 1 * u);
    beam.lineTo(r.left() + 39 * u, r.top() + 8 * u);
    beam.lineTo(r.left() + 16 * u, r.top() + 13 * u);
    beam.closeSubpath();
    p.drawPath(beam);
    p.restore();
}

void drawFilmGlyph(QPainter &p, const QRectF &r, const QColor &c)
{
    p.save();
    const qreal u = r.width() / 40.0;
    QPainterPath film;
    film.addRoundedRect(QRectF(r.left(), r.top() + 5 * u, 40 * u, 30 * u), 4 * u, 4 * u);
    QPainterPath holes;
    // Five holes at a pitch of 7.5 start at 3, 10.5, 18, 25.5 and 33 units. The last one ends at
    // 37, which leaves the same margin of 3 units at both ends of the 40-unit strip.
    for (int i = 0; i < 5; ++i) {
        holes.addRect(QRectF(r.left() + (3 + i * 7.5) * u, r.top() + 8 * u, 4 * u, 3.5 * u));
        holes.addRect(QRectF(r.left() + (3 + i * 7.5) * u, r.top() + 28.5 * u, 4 * u, 3.5 * u));
    }
    QPainterPath play;
    play.moveTo(r.left() + 16 * u, r.top() + 13.5 * u);
    play.lineTo(r.left() + 26 * u, r.top() + 20 * u);
    play.lineTo(r.left() + 16 * u, r.top() + 26.5 * u);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Holes and play triangle are subtracted so that they are transparent in the picture. They do
    // not touch: the triangle keeps to 13.5 to 26.5 units, between the two rows of holes.
    p.drawPath(film.subtracted(holes).subtracted(play));
    p.restore();
}

void drawDiskGlyph(QPainter &p, const QRectF &r, const QColor &c, const QColor &light)
{
    p.save();
    // Width alone sets the scale, so a flatter rectangle must still leave room for the body, which
    // ends 31 units down. The 21 x 17 volume icon has a unit of 0.525 pixels, and its body ends
    // about 16.3 pixels below the top.
    const qreal u = r.width() / 40.0;
    QRectF body(r.left() + 2 * u, r.top() + 9 * u, 36 * u, 22 * u);
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, light);
    g.setColorAt(1, c);
    p.setPen(QPen(c.darker(130), 1.0 * u));
    p.setBrush(g);
    p.drawRoundedRect(body, 4 * u, 4 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3d, 0xd6, 0x6b));
    p.drawEllipse(QPointF(body.right() - 6 * u, body.bottom() - 6 * u), 2.2 * u, 2.2 * u);
    p.setBrush(c.darker(140));
    // The four slots take up 5 to 19 units from the body's left edge, clear of the green lamp,
    // whose centre is at 30 with a radius of 2.2.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(body.left() + (5 + i * 4) * u, body.bottom() - 8 * u, 2 * u, 5 * u));
    p.restore();
}

void drawGear(QPainter &p, const QPointF &c, qreal radius, const QColor &col)
{
    p.save();
    QPainterPath gear;
    const int teeth = 8;
    // Each tooth takes two steps, one at the full radius and one at 0.74 of it. With 8 teeth a
    // step is 22.5 degrees: step 0 goes from 0 to 22.5 degrees on the outside, step 1 from there
    // to 45 degrees on the inside.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i * M_PI) / teeth;
        const qreal a1 = ((i + 1) * M_PI) / teeth;
        const qreal r = (i % 2 == 0) ? radius : radius * 0.74;
        const QPointF p0 = c + QPointF(qCos(a0) * r, qSin(a0) * r);
        const QPointF p1 = c + QPointF(qCos(a1) * r, qSin(a1) * r);
        // Each step begins at the angle where the previous one ended but at the other radius, so
        // the line to p0 is a tooth's radial flank and the line to p1 its top or the gap. Only the
        // first point has nothing to be joined to.
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    // The last step ends at 360 degrees on the inner radius and the outline began at 0 degrees on
    // the outer one, so closing it draws the one flank still wanting.
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, radius * 0.32, radius * 0.32);
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    p.drawPath(gear.subtracted(hole));
    p.restore();
}

// A toolbar button face (43 x 25 and smaller): a rounded, softly shaded pill.
void drawToolFace(QPainter &p, const QRectF &r, int state)
{
    // state 0 normal, 1 pressed, 2 disabled
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // Pressed turns the shading round, darker at the top, so the face looks sunk. Disabled keeps
    // the normal fill and differs only in its paler border; the glyph's colour has to show the
    // rest.
    if (state == 1) {
        g.setColorAt(0, QColor(0xc9, 0xcf, 0xd8));
        g.setColorAt(1, QColor(0xdd, 0xe2, 0xe8));
    } else {
        g.setColorAt(0, QColor(0xff, 0xff, 0xff));
        g.setColorAt(1, QColor(0xe9, 0xec, 0xf0));
    }
    p.setPen(QPen(state == 2 ? QColor(0xd5, 0xd8, 0xdc) : QColor(0xb4, 0xba, 0xc3), 1));
    p.setBrush(g);
    // The inset of half a pixel puts the 1-pixel outline on pixel centres. It is then sharp, and
    // its outer half is not cut off where the face fills the whole image.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

// Takes the same state numbers as drawToolFace(), so a button passes one state to both. Any number
// other than 1 and 2 gives the normal colour, as it does there.
QColor glyphColour(int state)
{
    if (state == 2)
        return QColor(0xb9, 0xbe, 0xc5);
    if (state == 1)
        return kBlueDark;
    return QColor(0x4a, 0x52, 0x5e);
}

void toolSettings(const QString &name, int state)
{
    QImage img = canvas(43, 25);
    QPainter p(&img);
    setup(p);
    drawToolFace(p, QRectF(0, 0, 43, 25), state);
    // (21.5, 12.5) is the middle of the 43 x 25 face; the radius of 7.5 leaves 5 pixels above and
    // below the gear.
    drawGear(p, QPointF(21.5, 12.5), 7.5, glyphColour(state));
    // The painter is ended before the image goes to save(), so that nothing is still painting on
    // it when it is written. The other drawing functions keep the same order.
    p.end();
    save(img, name);
}

void toolHelp(const QString &name, int state)
{
    QImage img = canvas(43, 25);
    QPainter p(&img);
    setup(p);
    drawToolFace(p, QRectF(0, 0, 43, 25), state);
    p.setPen(Qt::NoPen);
    p.setBrush(glyphColour(state));
    p.drawEllipse(QPointF(21.5, 12.5), 8, 8);
    p.setPen(Qt::white);
    p.setFont(font(12, QFont::Bold));
    // The 16-pixel text box has the same centre and extent as the circle of radius 8, so centred
    // alignment puts the question mark in the middle of the disc.
    p.drawText(QRectF(13.5, 4.5, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    p.end();
    save(img, name);
}

void toolArrow(const QString &name, bool back, int state)
{
    QImage img = canvas(26, 24);
    QPainter p(&img);
    setup(p);
    drawToolFace(p, QRectF(0, 0, 26, 24), state);
    p.setPen(Qt::NoPen);
    // Disabled comes first and gives both arrows the same grey. Otherwise the back arrow takes the
    // normal glyph colour and the forward one is green. A pressed state would change the face
    // alone.
    p.setBrush(state == 2 ? glyphColour(2) : (back ? glyphColour(0) : QColor(0x23, 0x9b, 0x4f)));
    QPainterPath path;
    // Both shapes are symmetric about y = 12, half the image's height. The back arrow has a head
    // from x 8 to 15 and a shaft on to 19, the other one is a plain triangle; closing the path
    // draws the remaining edge.
    if (back) {
        path.moveTo(8, 12);
        path.lineTo(15, 6);
        path.lineTo(15, 9.5);
        path.lineTo(19, 9.5);
        path.lineTo(19, 14.5);
        path.lineTo(15, 14.5);
        path.lineTo(15, 18);
    } else {
        path.moveTo(10, 6);
        path.lineTo(18, 12);
        path.lineTo(10, 18);
    }
    path.closeSubpath();
    p.drawPath(path);
    p.end();
    save(img, name);
}

// Big and small task buttons of the start page.
void taskButton(const QString &name, int w, int h, const QString &title, const QString &sub,
                int glyphs, int state, bool primary)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    setup(p);
    // The body stops 2 pixels above the image's lower edge to leave room for the shadow, which is
    // moved down by 1.5. At a height of 89 the body ends at 87 and the shadow at 88.5.
    QRectF r(1, 1, w - 2, h - 3);
    // shadow
    p.setPen(Qt::NoPen);
    // The states mean something else here than for the toolbar buttons: 1 is hover and 2 is
    // pressed, as main() pairs them with the file names. A pressed button gets a fainter shadow
    // and so looks lower.
    p.setBrush(QColor(0, 0, 0, state == 2 ? 10 : 28));
    p.drawRoundedRect(r.translated(0, 1.5), 9, 9);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (primary) {
        // Hover lightens the blues and pressed darkens them. The plain button below follows the
        // same pattern with greys, and its border turns blue on hover.
        QColor top = state == 1 ? kBlueLight.lighter(112) : (state == 2 ? kBlueDark : kBlueLight);
        QColor bottom = state == 1 ? kBlue.lighter(110) : (state == 2 ? kBlueDark.darker(115) : kBlue);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.setPen(QPen(kBlueDark, 1));
    } else {
        g.setColorAt(0, state == 2 ? QColor(0xe1, 0xe6, 0xee) : (state == 1 ? QColor(0xf3, 0xf8, 0xff) : Qt::white));
        g.setColorAt(1, state == 2 ? QColor(0xd3, 0xd9, 0xe2) : (state == 1 ? QColor(0xe3, 0xee, 0xfc) : QColor(0xf0, 0xf2, 0xf5)));
        p.setPen(QPen(state == 1 ? kBlueLight : QColor(0xc3, 0xc9, 0xd2), 1));
    }
    p.setBrush(g);
    p.drawRoundedRect(r, 9, 9);
    // The highlight is inset by a pixel, with a radius one smaller, so that it stays off the
    // border already drawn around the body.
    if (primary) {
        QLinearGradient gl(r.topLeft(), QPointF(r.left(), r.center().y()));
        gl.setColorAt(0, QColor(255, 255, 255, 60));
        gl.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(gl);
        p.drawRoundedRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 2, r.height() / 2), 8, 8);
    }
    const QColor fg = primary ? Qt::white : kInk;
    const QColor accent = primary ? QColor(255, 255, 255, 235) : kBlue;
    // x is a cursor that moves right past each glyph, and the text starts where it stops. On the
    // large button with three glyphs it goes from 26 over 70 and 114 to 158, and after the extra
    // gap of 10 the text begins at 168.
    qreal x = primary ? 26 : 14;
    const qreal gs = primary ? 36 : 28;
    // Centres the glyph row in the image and lifts it by one pixel, because the body sits a little
    // high above its shadow.
    const qreal gy = (h - gs) / 2.0 - 1;
    // glyphs is a set of bits: 1 camera, 2 note, 4 film, 8 disk, 16 circular arrow. They appear
    // from left to right in that order, however they were combined, and a bit that is not set
    // takes no space.
    if (glyphs & 1) { drawCameraGlyph(p, QRectF(x, gy, gs, gs), accent); x += gs + 8; }
    if (glyphs & 2) { drawNoteGlyph(p, QRectF(x, gy, gs, gs), accent); x += gs + 8; }
    if (glyphs & 4) { drawFilmGlyph(p, QRectF(x, gy, gs, gs), accent); x += gs + 8; }
    if (glyphs & 8) { drawDiskGlyph(p, QRectF(x, gy, gs, gs), kBlueDark, kBlueLight); x += gs + 8; }
    if (glyphs & 16) {
        // resume: circular arrow
        p.save();
        QPen pen(accent, gs * 0.12, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QRectF arc(x + gs * 0.15, gy + gs * 0.15, gs * 0.7, gs * 0.7);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc runs from 60 degrees through 290 to 350, which leaves a gap of 70 degrees in front
        // of the arrowhead.
        p.drawArc(arc, 60 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        QPainterPath head;
        // The point on the circle at 60 degrees, where the arc starts. The sine is subtracted
        // because y grows downwards. For a glyph of 28 pixels the radius is 9.8, so the point lies
        // 4.9 right of the centre and about 8.5 above it.
        const QPointF tip(arc.center().x() + arc.width() / 2 * qCos(qDegreesToRadians(60.0)),
                          arc.center().y() - arc.height() / 2 * qSin(qDegreesToRadians(60.0)));
        // The three corners are placed around the arc's start and scale with the glyph, so the
        // head covers the round cap of the line there.
        head.moveTo(tip + QPointF(-gs * 0.2, -gs * 0.12));
        head.lineTo(tip + QPointF(gs * 0.12, -gs * 0.02));
        head.lineTo(tip + QPointF(-gs * 0.08, gs * 0.2));
        head.closeSubpath();
        p.drawPath(head);
        p.restore();
        x += gs + 8;
    }
    x += primary ? 10 : 2;
    p.setPen(fg);
    if (sub.isEmpty()) {
        p.setFont(font(primary ? 24 : 17, QFont::DemiBold));
        p.drawText(QRectF(x, 0, w - x - 10, h - 2), Qt::AlignLeft | Qt::AlignVCenter, title);
    } else {
        p.setFont(font(primary ? 24 : 17, QFont::DemiBold));
        // The title is aligned to the bottom of the upper box and the subtitle to the top of the
        // lower one, so the two lines stay close together whatever their font heights. At a height
        // of 89 the boxes meet the middle at 48.5 and 50.5.
        p.drawText(QRectF(x, 12, w - x - 10, h / 2.0 - 8), Qt::AlignLeft | Qt::AlignBottom, title);
        p.setPen(primary ? QColor(255, 255, 255, 210) : kGrey);
        p.setFont(font(primary ? 13 : 11));
        p.drawText(QRectF(x, h / 2.0 + 6, w - x - 10, h / 2.0 - 10), Qt::AlignLeft | Qt::AlignTop, sub);
    }
    if (primary) {
        // chevron
        p.setPen(QPen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // On the 570-pixel button the chevron covers x 536 to 545, while the text box runs on to
        // 560. Check a longer title or subtitle against it.
        const qreal cx = w - 34, cy = h / 2.0 - 1;
        p.drawPolyline(QPolygonF() << QPointF(cx, cy - 9) << QPointF(cx + 9, cy) << QPointF(cx, cy + 9));
    }
    p.end();
    save(img, name);
}

void topLogo()
{
    QImage img = canvas(571, 200);
    QPainter p(&img);
    setup(p);
    drawMark(p, QRectF(40, 40, 116, 116));
    p.setPen(kInk);
    p.setFont(font(44, QFont::Bold));
    // The smaller lines below start 2 and 3 pixels further right. Large letters carry a wider
    // blank on their left, so this brings the visible edges of the three lines nearer to one
    // vertical.
    p.drawText(QRectF(180, 42, 390, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantrel Pelorix"));
    p.setPen(kBlue);
    p.setFont(font(26, QFont::Normal));
    p.drawText(QRectF(182, 96, 390, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Dirud Orezidev"));
    p.setPen(kGrey);
    p.setFont(font(14));
    p.drawText(QRectF(183, 130, 390, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Recover photos, audio and video from any storage"));
    p.end();
    save(img, QStringLiteral("Resources/img_TopLogo.png"));
}

void separator()
{
    QImage img = canvas(571, 20);
    QPainter p(&img);
    setup(p);
    QLinearGradient g(0, 0, 571, 0);
    // The end stops keep the grey and change only its opacity, so the line fades out without
    // shifting to another colour.
    g.setColorAt(0, QColor(0xc8, 0xcd, 0xd4, 0));
    g.setColorAt(0.2, QColor(0xc8, 0xcd, 0xd4));
    g.setColorAt(0.8, QColor(0xc8, 0xcd, 0xd4));
    g.setColorAt(1, QColor(0xc8, 0xcd, 0xd4, 0));
    p.fillRect(QRectF(0, 9, 571, 1), g);
    QLinearGradient g2(0, 0, 571, 0);
    g2.setColorAt(0, QColor(255, 255, 255, 0));
    g2.setColorAt(0.5, QColor(255, 255, 255, 255));
    g2.setColorAt(1, QColor(255, 255, 255, 0));
    // A white row directly below the grey one makes the line look engraved. Both are one pixel
    // high at whole coordinates, so antialiasing does not blur them.
    p.fillRect(QRectF(0, 10, 571, 1), g2);
    p.end();
    save(img, QStringLiteral("Resources/img_Seperator.png"));
}

void sideImage()
{
    // This image does not start from canvas(), so its pixels are undefined until the background
    // gradient has covered all of them; that fill has to stay the first drawing step. The saved
    // picture is read again by animationFrames().
    QImage img(455, 233, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    setup(p);
    QLinearGradient bg(0, 0, 0, 233);
    bg.setColorAt(0, QColor(0xfb, 0xfc, 0xfe));
    bg.setColorAt(1, QColor(0xe6, 0xea, 0xf0));
    p.fillRect(img.rect(), bg);
    // blue band at the top
    QLinearGradient band(0, 0, 455, 0);
    band.setColorAt(0, kBlueDark);
    band.setColorAt(1, kBlueLight);
    p.fillRect(QRectF(0, 0, 455, 6), band);
    // soft circles
    p.setPen(Qt::NoPen);
    // Gradient and circle share the centre and the radius of 160, so the glow reaches zero opacity
    // exactly at the circle's edge and no rim is seen. The image border cuts off its top and
    // right.
    QRadialGradient rg(QPointF(400, 40), 160);
    rg.setColorAt(0, QColor(0x4d, 0x9c, 0xff, 50));
    rg.setColorAt(1, QColor(0x4d, 0x9c, 0xff, 0));
    p.setBrush(rg);
    p.drawEllipse(QPointF(400, 40), 160, 160);
    drawMark(p, QRectF(36, 30, 86, 86));
    p.setPen(kInk);
    p.setFont(font(34, QFont::Bold));
    p.drawText(QRectF(140, 32, 310, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantrel Pelorix"));
    p.setPen(kBlue);
    p.setFont(font(20));
    p.drawText(QRectF(141, 74, 310, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Dirud Orezidev"));
    p.setPen(kGrey);
    p.setFont(font(12));
    p.drawText(QRectF(142, 100, 310, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Version 8.0"));
    // thin rule above the status area
    p.fillRect(QRectF(36, 136, 383, 1), QColor(0xd0, 0xd5, 0xdc));
    // A white row under the grey one, for the same engraved look as in separator().
    p.fillRect(QRectF(36, 137, 383, 1), QColor(255, 255, 255));
    p.end();
    save(img, QStringLiteral("img_SideImage.png"));
}

void progressLogo()
{
    QImage img = canvas(101, 111);
    QPainter p(&img);
    setup(p);
    drawMark(p, QRectF(8, 10, 84, 84));
    p.end();
    save(img, QStringLiteral("img_ProgressLogo.png"));
    // The application icon is drawn afresh instead of being scaled up from the small logo, so its
    // edges stay sharp. It is placed above the middle to leave room for the shadow: the tile ends
    // at 236 and the shadow at about 243 of 256.
    QImage icon = canvas(256, 256);
    QPainter pi(&icon);
    setup(pi);
    drawMark(pi, QRectF(16, 12, 224, 224));
    pi.end();
    save(icon, QStringLiteral("img_AppIcon.png"));
}

void aboutPixmap()
{
    QImage img = canvas(181, 293);
    QPainter p(&img);
    setup(p);
    QRectF r(2, 2, 177, 289);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kBlueLight);
    g.setColorAt(1, kBlueDark);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, 10, 10);
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawEllipse(QPointF(150, 40), 90, 90);
    p.drawEllipse(QPointF(20, 270), 70, 70);
    // The mark's centre at x = 90 matches the text below, whose boxes span the full 181 pixels and
    // are centred. Keep both in step when the picture's width changes.
    drawMark(p, QRectF(45, 46, 90, 90));
    p.setPen(Qt::white);
    p.setFont(font(19, QFont::Bold));
    p.drawText(QRectF(0, 154, 181, 26), Qt::AlignCenter, QStringLiteral("Vantrel Pelorix"));
    p.setFont(font(14));
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(0, 180, 181, 22), Qt::AlignCenter, QStringLiteral("Dirud Orezidev"));
    p.setFont(font(11));
    p.drawText(QRectF(0, 250, 181, 18), Qt::AlignCenter, QStringLiteral("Photo \u00b7 Audio \u00b7 Video"));
    p.end();
    save(img, QStringLiteral("img_AboutPixmap.png"));
}

void efsDrive()
{
    QImage img = canvas(61, 61);
    QPainter p(&img);
    setup(p);
    drawDiskGlyph(p, QRectF(2, 6, 52, 52), QColor(0x7d, 0x86, 0x93), QColor(0xe5, 0xe8, 0xec));
    // padlock
    p.setPen(QPen(QColor(0xb7, 0x79, 0x14), 3));
    p.setBrush(Qt::NoBrush);
    // A half turn from three o'clock over the top gives the shackle. Its ends come down at y = 38,
    // where the lock's body begins; the body is painted afterwards and covers them.
    p.drawArc(QRectF(38, 30, 14, 16), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xb1, 0x2e));
    p.drawRoundedRect(QRectF(35, 38, 20, 16), 3, 3);
    p.setBrush(QColor(0x7a, 0x4e, 0x08));
    p.drawEllipse(QPointF(45, 45), 2, 2);
    p.end();
    save(img, QStringLiteral("img_EFSDrive.png"));
}

// A page with a folded corner on a 25 x 25 icon.
void drawPage(QPainter &p)
{
    // The outline leaves out the top right corner, and the small triangle drawn last fills in the
    // fold along the same diagonal. Pen and brush are left changed for the caller, so the
    // functions using this page set their own before they go on.
    QPainterPath page;
    page.moveTo(5, 1.5);
    page.lineTo(15, 1.5);
    page.lineTo(20.5, 7);
    page.lineTo(20.5, 23.5);
    page.lineTo(5, 23.5);
    page.closeSubpath();
    p.setPen(QPen(QColor(0x9a, 0xa2, 0xad), 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(0xdf, 0xe4, 0xea));
    p.drawPolygon(QPolygonF() << QPointF(15, 1.5) << QPointF(15, 7) << QPointF(20.5, 7));
}

void driveIcons()
{
    QImage d = canvas(25, 25);
    QPainter p(&d);
    setup(p);
    // At 25 pixels a unit of the disk glyph is 0.625 pixels, so its outline is thinner than one
    // pixel and comes out soft.
    drawDiskGlyph(p, QRectF(0, 0, 25, 25), QColor(0x6f, 0x79, 0x86), QColor(0xe8, 0xeb, 0xef));
    p.end();
    save(d, QStringLiteral("img_Drive.png"));

    QImage im = canvas(25, 25);
    QPainter q(&im);
    setup(q);
    // a disk-image file: page with folded corner and a small disk
    drawPage(q);
    q.setPen(Qt::NoPen);
    q.setBrush(kBlue);
    // The page reaches from x 5 to 20.5, so 12.75 is its middle. The white dot drawn next on the
    // same centre turns the blue disc into a ring.
    q.drawEllipse(QPointF(12.75, 15), 5, 5);
    q.setBrush(Qt::white);
    q.drawEllipse(QPointF(12.75, 15), 1.5, 1.5);
    q.end();
    save(im, QStringLiteral("img_ImageIcn.png"));
}

// The resume window's list icons: a saved scan-information file (a page with
// result lines) and a volume inside a disk image (a small disk).
void resumeListIcons()
{
    QImage info = canvas(25, 25);
    QPainter p(&info);
    setup(p);
    drawPage(p);
    p.setPen(QPen(kBlue, 1.6));
    // The lines lie at y 10.5, 14, 17.5 and 21, between the fold, which ends at 7, and the page's
    // lower edge at 23.5. Even ones run to 17.5 and odd ones to 14.5, which reads as text of
    // uneven length.
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(8, 10.5 + i * 3.5), QPointF(i % 2 ? 14.5 : 17.5, 10.5 + i * 3.5));
    p.end();
    save(info, QStringLiteral("img_ScanFileInfo.png"));

    QImage volume = canvas(25, 25);
    QPainter q(&volume);
    setup(q);
    drawDiskGlyph(q, QRectF(2, 4, 21, 17), QColor(0x4f, 0x8a, 0x5b), QColor(0xe3, 0xef, 0xe5));
    q.end();
    save(volume, QStringLiteral("Resources/img_Volume.png"));
}

void removable()
{
    QImage img = canvas(131, 161);
    QPainter p(&img);
    setup(p);
    // a memory card
    QPainterPath card;
    // The top right corner is cut by 24 pixels both ways, from (88, 12) to (112, 36), which gives
    // a slope of 45 degrees. The gradient below runs between opposite corners of the card's
    // bounds.
    card.moveTo(20, 12);
    card.lineTo(88, 12);
    card.lineTo(112, 36);
    card.lineTo(112, 150);
    card.lineTo(20, 150);
    card.closeSubpath();
    QLinearGradient g(20, 12, 112, 150);
    g.setColorAt(0, QColor(0x3a, 0x40, 0x4a));
    g.setColorAt(1, QColor(0x1c, 0x20, 0x26));
    p.setPen(QPen(QColor(0x60, 0x68, 0x74), 1.5));
    p.setBrush(g);
    p.drawPath(card);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd9, 0xa4, 0x2b));
    for (int i = 0; i < 7; ++i)
        p.drawRoundedRect(QRectF(28 + i * 11, 20, 7, 18), 1.5, 1.5);
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(30, 70, 72, 56), 6, 6);
    p.setPen(Qt::white);
    p.setFont(font(22, QFont::Bold));
    // Both words are centred in boxes as wide as the blue label. The boxes overlap by 4 pixels in
    // height, which the centred text does not fill, so the lines can sit close together.
    p.drawText(QRectF(30, 70, 72, 34), Qt::AlignCenter, QStringLiteral("SD"));
    p.setFont(font(11));
    p.drawText(QRectF(30, 100, 72, 20), Qt::AlignCenter, QStringLiteral("MEMORY"));
    p.end();
    save(img, QStringLiteral("img_Removable.png"));
}

void labelButton(const QString &name, int w, int h, const QString &text, bool strong)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    setup(p);
    QRectF r(0.5, 0.5, w - 1, h - 1.5);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // The strong variant is blue, the other one dark grey. Both are dark enough for the white
    // text, so the code after the border is common to them.
    g.setColorAt(0, strong ? kBlueLight : QColor(0x5a, 0x62, 0x6e));
    g.setColorAt(1, strong ? kBlue : QColor(0x3b, 0x42, 0x4d));
    p.setPen(QPen(strong ? kBlueDark : QColor(0x2c, 0x31, 0x39), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 6, 6);
    p.setPen(Qt::white);
    p.setFont(font(15, QFont::DemiBold));
    p.drawText(r, Qt::AlignCenter, text);
    p.end();
    save(img, name);
}

// Hover changes the underline and the colour only. Size, font and position stay the same, so
// exchanging the two pictures does not make the text jump.
void viewAllList(const QString &name, bool hover)
{
    QImage img = canvas(163, 16);
    QPainter p(&img);
    setup(p);
    QFont f = font(12, QFont::Normal, true);
    f.setUnderline(hover);
    p.setFont(f);
    p.setPen(hover ? QColor(0x9c, 0xcb, 0xff) : QColor(0xe8, 0xec, 0xf2));
    p.drawText(QRectF(0, 0, 163, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("View all drives \u203a"));
    p.end();
    save(img, name);
}

void checkBoxes()
{
    // The kinds are 0 for unchecked, 1 for checked and 2 for partly checked; the list of file
    // names below is indexed by the same number and must keep this order.
    for (int kind = 0; kind < 3; ++kind) {
        QImage img = canvas(16, 16);
        QPainter p(&img);
        setup(p);
        QRectF r(1, 1, 14, 14);
        if (kind == 0) {
            p.setPen(QPen(QColor(0x9a, 0xa2, 0xad), 1));
            p.setBrush(Qt::white);
            // The empty box is inset by half a pixel because its pen adds as much on the outside.
            // It ends up covering 1 to 15 like the filled boxes, so the box keeps its size when it
            // changes state.
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawRoundedRect(r, 3, 3);
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            if (kind == 1)
                p.drawPolyline(QPolygonF() << QPointF(4.5, 8.2) << QPointF(7, 10.8) << QPointF(11.8, 5.2));
            else
                p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
        }
        p.end();
        static const char *names[] = {"Resources/img_UnSelectCheckBox.png", "Resources/img_SelectCheckBox.png",
                                      "Resources/img_PartiallyCheckBox.png"};
        save(img, QString::fromLatin1(names[kind]));
    }
    QImage gear = canvas(20, 20);
    QPainter p(&gear);
    setup(p);
    drawGear(p, QPointF(10, 10), 8.5, QColor(0x4a, 0x52, 0x5e));
    p.end();
    save(gear, QStringLiteral("Resources/img_MainSettingsBtn.png"));
}

void smallPieces()
{
    QImage pixel = canvas(4, 35);
    // No render hints are set here: the fill covers whole pixels, so there is no edge to smooth.
    QPainter p(&pixel);
    QLinearGradient g(0, 0, 0, 35);
    g.setColorAt(0, kBlueLight);
    g.setColorAt(1, kBlue);
    p.fillRect(pixel.rect(), g);
    p.end();
    save(pixel, QStringLiteral("img_Pixel.png"));

    QImage line = canvas(8, 1);
    line.fill(QColor(0xd7, 0xdb, 0xe0));
    save(line, QStringLiteral("Others/img_Line.png"));

    QImage info = canvas(35, 35);
    QPainter q(&info);
    setup(q);
    q.setPen(Qt::NoPen);
    q.setBrush(kBlue);
    q.drawEllipse(QRectF(1, 1, 33, 33));
    q.setBrush(Qt::white);
    // Dot and stem share the middle at x = 17.5. The dot ends at 12.6 and the stem starts at 14.5,
    // and that gap of about 2 pixels makes the shape read as an "i".
    q.drawEllipse(QPointF(17.5, 10), 2.6, 2.6);
    q.drawRoundedRect(QRectF(15.2, 14.5, 4.6, 13), 1.5, 1.5);
    q.end();
    save(info, QStringLiteral("img_FineInfo.png"));
}

// The three illustrations of the recovery-mode steps.
void stepFrame(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(0xd3, 0xd8, 0xdf), 1));
    p.setBrush(QColor(0xf5, 0xf7, 0xfa));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// A hot key is one to be held down: blue, with larger bold text. An empty text gives a blank key,
// which serves as the space bar.
void key(QPainter &p, const QRectF &r, const QString &text, bool hot)
{
    p.setPen(QPen(hot ? kBlueDark : QColor(0xb8, 0xbe, 0xc6), 1));
    p.setBrush(hot ? kBlueLight : Qt::white);
    p.drawRoundedRect(r, 4, 4);
    p.setPen(hot ? Qt::white : kInk);
    p.setFont(font(hot ? 13 : 10, hot ? QFont::Bold : QFont::Normal));
    p.drawText(r, Qt::AlignCenter, text);
}

// Each picture has its own block, so the names can be used again. Within a block the image is
// declared before its painter and is therefore destroyed after it.
void recoverySteps()
{
    {
        QImage img = canvas(260, 185);
        QPainter p(&img);
        setup(p);
        stepFrame(p, QRectF(0, 0, 260, 185));
        // keyboard with Command and R lit
        p.setPen(QPen(QColor(0xb8, 0xbe, 0xc6), 1));
        p.setBrush(QColor(0xe4, 0xe8, 0xed));
        p.drawRoundedRect(QRectF(14, 46, 232, 110), 8, 8);
        const char *row1 = "QWERTYUI";
        for (int i = 0; i < 8; ++i) {
            const QString t = QString(QLatin1Char(row1[i]));
            // Keys of 24 pixels at a pitch of 27.5 leave gaps of 3.5. The eighth one ends at
            // 238.5, inside the keyboard's right edge at 246; the second row is shifted by 6 and
            // ends at 244.5. Only the R is lit in these rows.
            key(p, QRectF(22 + i * 27.5, 56, 24, 24), t, t == QLatin1String("R"));
        }
        const char *row2 = "ASDFGHJK";
        for (int i = 0; i < 8; ++i)
            key(p, QRectF(28 + i * 27.5, 86, 24, 24), QString(QLatin1Char(row2[i])), false);
        key(p, QRectF(22, 116, 46, 30), QStringLiteral("\u2318 cmd"), true);
        key(p, QRectF(72, 116, 120, 30), QString(), false);
        key(p, QRectF(196, 116, 42, 30), QStringLiteral("alt"), false);
        p.setPen(kInk);
        p.setFont(font(13, QFont::DemiBold));
        p.drawText(QRectF(0, 10, 260, 28), Qt::AlignCenter, QStringLiteral("Restart, hold \u2318 + R"));
        p.end();
        save(img, QStringLiteral("Others/img_RecoveryStep1.png"));
    }
    {
        QImage img = canvas(260, 185);
        QPainter p(&img);
        setup(p);
        stepFrame(p, QRectF(0, 0, 260, 185));
        p.setPen(QPen(QColor(0xc4, 0xca, 0xd2), 1));
        p.setBrush(QColor(0xee, 0xf0, 0xf3));
        p.drawRect(QRectF(14, 16, 232, 24));
        p.setPen(kInk);
        p.setFont(font(12));
        p.drawText(QRectF(24, 16, 60, 24), Qt::AlignVCenter, QStringLiteral("Recovery"));
        p.setBrush(kBlue);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(92, 16, 58, 24));
        p.setPen(Qt::white);
        p.drawText(QRectF(92, 16, 58, 24), Qt::AlignCenter, QStringLiteral("Utilities"));
        p.setPen(QPen(QColor(0xc4, 0xca, 0xd2), 1));
        p.setBrush(Qt::white);
        // The open menu starts at the lower edge of the bar, 16 + 24 = 40, and at the left edge of
        // the lit title, so the two look attached.
        p.drawRect(QRectF(92, 40, 140, 104));
        const char *items[] = {"Startup Security", "Terminal", "Network Utility"};
        for (int i = 0; i < 3; ++i) {
            QRectF row(93, 46 + i * 30, 138, 26);
            // The middle row is the one to choose. The pen is set in both branches because the
            // white of the lit row would otherwise carry over to the row after it.
            if (i == 1) {
                p.setPen(Qt::NoPen);
                p.setBrush(kBlueLight);
                p.drawRect(row);
                p.setPen(Qt::white);
            } else {
                p.setPen(kInk);
            }
            p.drawText(row.adjusted(10, 0, 0, 0), Qt::AlignVCenter, QString::fromLatin1(items[i]));
        }
        p.setPen(kGrey);
        p.setFont(font(11));
        p.drawText(QRectF(14, 150, 232, 24), Qt::AlignCenter, QStringLiteral("Utilities \u203a Terminal"));
        p.end();
        save(img, QStringLiteral("Others/img_RecoveryStep2.png"));
    }
    {
        QImage img = canvas(260, 185);
        QPainter p(&img);
        setup(p);
        stepFrame(p, QRectF(0, 0, 260, 185));
        QRectF win(18, 22, 224, 140);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1e, 0x22, 0x28));
        p.drawRoundedRect(win, 6, 6);
        p.setBrush(QColor(0xdc, 0xdf, 0xe4));
        p.drawRoundedRect(QRectF(win.left(), win.top(), win.width(), 18), 6, 6);
        // The title bar was just drawn with four round corners. This square strip over its lower 8
        // pixels fills the bottom two, so only the top ones stay round, in line with the window.
        p.drawRect(QRectF(win.left(), win.top() + 10, win.width(), 8));
        const QColor dots[] = {QColor(0xff, 0x5f, 0x57), QColor(0xfe, 0xbc, 0x2e), QColor(0x28, 0xc8, 0x40)};
        for (int i = 0; i < 3; ++i) {
            p.setBrush(dots[i]);
            p.drawEllipse(QPointF(win.left() + 12 + i * 13, win.top() + 9), 4, 4);
        }
        // Set once for the whole terminal text. Green is used for the prompts and grey for the
        // reply between them; the full block after the last prompt stands for the cursor.
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setPixelSize(13);
        p.setFont(mono);
        p.setPen(QColor(0x7c, 0xe3, 0x8b));
        p.drawText(QRectF(win.left() + 10, win.top() + 30, 210, 20), Qt::AlignVCenter,
                   QStringLiteral("-bash-3.2# csrutil disable"));
        p.setPen(QColor(0xc8, 0xcc, 0xd2));
        p.drawText(QRectF(win.left() + 10, win.top() + 52, 210, 20), Qt::AlignVCenter,
                   QStringLiteral("Restart the machine for"));
        p.drawText(QRectF(win.left() + 10, win.top() + 70, 210, 20), Qt::AlignVCenter,
                   QStringLiteral("the changes to take effect."));
        p.setPen(QColor(0x7c, 0xe3, 0x8b));
        p.drawText(QRectF(win.left() + 10, win.top() + 92, 210, 20), Qt::AlignVCenter, QStringLiteral("-bash-3.2# \u2588"));
        p.end();
        save(img, QStringLiteral("Others/img_RecoveryStep3.png"));
    }
}

// Frames of the two animations; make_artwork.sh turns them into GIFs.
void animationFrames(const QString &dir)
{
    QDir().mkpath(dir);
    const int n = 16;
    // The frames are cut out of the finished side picture because a GIF has no partial
    // transparency: the soft edges have to be blended with their background here. sideImage() must
    // have saved its file before.
    for (int i = 0; i < n; ++i) {
        // indeterminate bar, 230 x 25
        // The splash shows the bar at (150, 150) over its side picture.
        QImage img = QImage(g_out + QStringLiteral("/img_SideImage.png"))
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                         .copy(150, 150, 230, 25);
        QPainter p(&img);
        setup(p);
        QRectF track(4, 9, 222, 7);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xcf, 0xd4, 0xdb));
        p.drawRoundedRect(track, 3.5, 3.5);
        // The moving segment starts left of the track and runs out on its right; the clip keeps it
        // from painting over the side picture there.
        p.setClipRect(track);
        const qreal seg = 70;
        // The segment travels 222 + 70 = 292 pixels, from x = -66, wholly hidden on the left,
        // towards 226, wholly hidden on the right. Frame 8 stands at 80 and frame 15 at 207.75. A
        // frame 16 would look like frame 0, so it is left out and the loop has no pause.
        const qreal x = track.left() - seg + (track.width() + seg) * i / n;
        QLinearGradient g(x, 0, x + seg, 0);
        g.setColorAt(0, QColor(0x4d, 0x9c, 0xff, 0));
        g.setColorAt(0.5, kBlue);
        g.setColorAt(1, QColor(0x4d, 0x9c, 0xff, 0));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(x, track.top(), seg, track.height()), 3.5, 3.5);
        p.end();
        // The number is padded to two digits, init_00 to init_15, so that sorting by name gives
        // the order of play.
        img.save(QStringLiteral("%1/init_%2.png").arg(dir).arg(i, 2, 10, QLatin1Char('0')));
    }
    // Counts both the frames and the spokes. Each frame moves the brightest spoke on by one, so
    // after 12 frames the ring is back at its start and the loop closes.
    const int m = 12;
    for (int i = 0; i < m; ++i) {
        // spinner, 40 x 40
        QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        setup(p);
        for (int k = 0; k < m; ++k) {
            // How many frames ago spoke k was the brightest. Adding m keeps the left side of the
            // remainder from going negative: in frame 2, spoke 5 has the age (2 - 5 + 12) % 12 =
            // 9.
            const int age = (i - k + m) % m;
            QColor c = kBlue;
            // The newest spoke is opaque and the oldest, of age 11, still has 255 - 209 = 46. With
            // 15 or more spokes the value would fall below zero, so the step of 19 has to shrink
            // if m grows that far.
            c.setAlpha(255 - age * 19);
            p.save();
            // Moving the origin to the middle first makes the rotation turn about the spinner's
            // centre. Transformations add up, hence the save and restore around each spoke.
            p.translate(20, 20);
            p.rotate(k * 360.0 / m);
            p.setPen(QPen(c, 3.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -9), QPointF(0, -16));
            p.restore();
        }
        p.end();
        img.save(QStringLiteral("%1/scan_%2.png").arg(dir).arg(i, 2, 10, QLatin1Char('0')));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts and text drawing need a running application object, so it is created before any
    // picture, and even before the arguments are checked.
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: DrawArtwork OUTDIR FRAMEDIR\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    topLogo();
    separator();
    // Has to come before animationFrames() at the end, which loads the picture saved here.
    sideImage();
    progressLogo();
    aboutPixmap();
    efsDrive();
    driveIcons();
    resumeListIcons();
    removable();
    checkBoxes();
    smallPieces();
    recoverySteps();
    // Draws each start-page button three times. The state number picks the suffix too: 0 gives
    // img_RecoverData.png, 1 img_RecoverDataHover.png and 2 img_RecoverDataPressed.png.
    for (int s = 0; s < 3; ++s) {
        static const char *suffix[] = {"", "Hover", "Pressed"};
        const int state = s == 0 ? 0 : (s == 1 ? 1 : 2);
        const QString sfx = QString::fromLatin1(suffix[s]);
        taskButton(QStringLiteral("Resources/img_RecoverData%1.png").arg(sfx), 570, 89,
                   QStringLiteral("Recover Photo, Audio & Video"),
                   QStringLiteral("from hard disks, volumes, cards and images"), 1 | 2 | 4, state, true);
        taskButton(QStringLiteral("Resources/img_CreateImage%1.png").arg(sfx), 273, 60,
                   QStringLiteral("Create Image"), QString(), 8, state, false);
        taskButton(QStringLiteral("Resources/img_ResumeRecovery%1.png").arg(sfx), 273, 60,
                   QStringLiteral("Resume Recovery"), QString(), 16, state, false);
    }
    // For the toolbar buttons 1 means pressed and 2 disabled, unlike the hover and pressed of the
    // loop above; the file names show which is which.
    toolSettings(QStringLiteral("Resources/img_MainSettings.png"), 0);
    toolSettings(QStringLiteral("Resources/img_MainSettingsPressed.png"), 1);
    toolSettings(QStringLiteral("Resources/img_MainSettingsDisable.png"), 2);
    toolHelp(QStringLiteral("Resources/img_Help.png"), 0);
    toolHelp(QStringLiteral("Resources/img_HelpPressed.png"), 1);
    toolHelp(QStringLiteral("Resources/img_HelpDisable.png"), 2);
    toolArrow(QStringLiteral("Resources/img_Back.png"), true, 0);
    toolArrow(QStringLiteral("Resources/img_BackDisable.png"), true, 2);
    toolArrow(QStringLiteral("Resources/img_Run.png"), false, 0);
    toolArrow(QStringLiteral("Resources/img_RunDisable.png"), false, 2);
    labelButton(QStringLiteral("Resources/img_ScanNow.png"), 117, 32, QStringLiteral("Scan Now"), true);
    labelButton(QStringLiteral("Resources/img_OkButton.png"), 117, 32, QStringLiteral("OK"), true);
    viewAllList(QStringLiteral("img_ViewAllList.png"), false);
    viewAllList(QStringLiteral("img_ViewAllListHover.png"), true);
    animationFrames(QString::fromLocal8Bit(argv[2]));
    return 0;
}
