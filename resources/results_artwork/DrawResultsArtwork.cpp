// Draws the pictures of the results window and its saving and scan-complete
// dialogs into PNG files. Run through make_results_artwork.sh; the results
// are committed under resources/images/.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

// Set once by main before the first drawing call; Save puts it in front of each picture's name.
QString g_out;

const QColor kBlue(0x1f, 0x6f, 0xd8);
const QColor kBlueLight(0x4d, 0x9c, 0xff);
const QColor kBlueDark(0x14, 0x4f, 0xa8);
const QColor kInk(0x4a, 0x52, 0x5e);
const QColor kFaint(0xb9, 0xbe, 0xc5);

// A single value per button: Face takes its fill and border from it, and Glyph the colour of the
// sign drawn on top.
enum State { Normal, Pressed, Selected, Disabled };

QImage Canvas(int w, int h)
{
    // A QImage made from a size and a format starts with undefined pixels, so the fill is needed:
    // without it the area around the rounded shapes would hold leftover memory instead of being
    // see-through.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void Save(const QImage &img, const QString &name)
{
    // The name may carry a subfolder, as in "Resources/img_Slider.png", and QImage::save makes no
    // folders, so the parent of the full path is created first. A failed write is reported on
    // stderr and the run goes on with the next picture.
    const QString path = g_out + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

void Setup(QPainter &p)
{
    // Render hints belong to one painter, so this has to be called again for each new QPainter,
    // before anything is drawn with it.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont Font(int px, int weight = QFont::Normal)
{
    // The size is in pixels, not points, so the text fits its fixed-size picture whatever the
    // screen's resolution. Qt substitutes another family when this one is not installed, which
    // changes the look of the lettering.
    QFont f(QStringLiteral("Nimbus Sans"));
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A segmented-control face: white to light grey, blue when selected.
void Face(QPainter &p, const QRectF &r, State s, qreal radius = 5)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (s == Selected) {
        g.setColorAt(0, kBlueLight);
        g.setColorAt(1, kBlue);
    } else if (s == Pressed) {
        // The darker shade is at the top here, the reverse of the normal face, which makes the
        // button look pushed in.
        g.setColorAt(0, QColor(0xc9, 0xcf, 0xd8));
        g.setColorAt(1, QColor(0xdd, 0xe2, 0xe8));
    } else {
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(0xe9, 0xec, 0xf0));
    }
    // Normal and Disabled share the same fill; only this paler border tells the disabled face
    // apart.
    p.setPen(QPen(s == Disabled ? QColor(0xd5, 0xd8, 0xdc) : (s == Selected ? kBlueDark : QColor(0xb4, 0xba, 0xc3)), 1));
    p.setBrush(g);
    // A pen of width 1 is centred on its path, so the half-pixel inset puts the line on whole
    // pixels. For a face 28 wide at x = 0 the path runs from 0.5 to 27.5 and the border fills
    // pixel columns 0 and 27; without the inset, half of it would fall off the canvas.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

QColor Glyph(State s)
{
    // White is for the blue selected face; the other colours have to show on the light grey ones.
    // Normal takes the default branch.
    switch (s) {
    case Selected:
        return Qt::white;
    case Pressed:
        return kBlueDark;
    case Disabled:
        return kFaint;
    default:
        return kInk;
    }
}

// --- The four view buttons, 28 x 32 ---
void ViewButton(const QString &base, int kind)
{
    // The two arrays run in step: suffix[i] goes into the file name of states[i], so a further
    // state needs an entry in both and a higher loop bound. For the base img_ThumbView the second
    // pass writes Resources/img_ThumbViewPressed.png.
    const State states[] = {Normal, Pressed, Selected, Disabled};
    const char *suffix[] = {"", "Pressed", "Selected", "Disabled"};
    for (int i = 0; i < 4; ++i) {
        QImage img = Canvas(28, 32);
        QPainter p(&img);
        Setup(p);
        // The face is 24 high in a picture of 32, which leaves 4 transparent rows above and below
        // it.
        Face(p, QRectF(0, 4, 28, 24), states[i], 4);
        const QColor c = Glyph(states[i]);
        // Without a pen the shapes are only filled, so they keep exactly the sizes given below; an
        // outline would widen them and close the narrow gaps.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        switch (kind) {
        case 0: // icons: a 2 x 2 grid
            // Squares of 5.5 at a pitch of 7 leave gaps of 1.5; across, the grid runs from 7.5 to
            // 20.
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 2; ++k)
                    p.drawRoundedRect(QRectF(7.5 + k * 7, 9.5 + r * 7, 5.5, 5.5), 1, 1);
            break;
        case 1: // details: rows
            // The rows start at 10, 13.5, 17 and 20.5, and the last ends at 22.3.
            for (int r = 0; r < 4; ++r)
                p.drawRect(QRectF(7, 10 + r * 3.5, 14, 1.8));
            break;
        case 2: // columns
            // The columns start at 7, 12 and 17, and the last ends at 20.5.
            for (int k = 0; k < 3; ++k)
                p.drawRect(QRectF(7 + k * 5, 10, 3.5, 12));
            break;
        case 3: { // cover flow: tilted slides around a centred one
            // The side slides mirror each other about x = 14, the middle of the 28 pixels: 5 and
            // 10 on the left become 23 and 18 on the right. Their outer edges are 8 high and the
            // inner ones 11, which gives the tilt, and a gap of 1 stays on either side of the
            // centre slide.
            QPainterPath left;
            left.moveTo(5, 12);
            left.lineTo(10, 10.5);
            left.lineTo(10, 21.5);
            left.lineTo(5, 20);
            p.drawPath(left);
            QPainterPath right;
            right.moveTo(23, 12);
            right.lineTo(18, 10.5);
            right.lineTo(18, 21.5);
            right.lineTo(23, 20);
            p.drawPath(right);
            p.drawRect(QRectF(11, 10, 6, 12));
            break;
        }
        }
        p.end();
        Save(img, QStringLiteral("Resources/%1%2.png").arg(base, QLatin1String(suffix[i])));
    }
}

// --- List-mode buttons, 85 x 28, with their text ---
// Each also disabled (the list modes are not offered for the scan): a faint
// face and text, and for the checked one a pale blue.
void ListModeButton(const QString &base, const QString &text)
{
    // Four pictures come out of the two loops, where pressed stands for the checked button. For
    // img_Normal they are img_Normal.png, img_NormalPress.png, img_NormalDisabled.png and
    // img_NormalPressDisabled.png.
    for (int disabled = 0; disabled < 2; ++disabled) {
        for (int pressed = 0; pressed < 2; ++pressed) {
            QImage img = Canvas(85, 28);
            QPainter p(&img);
            Setup(p);
            const QRectF r(1, 3, 83, 22);
            // State holds one value and cannot say both checked and disabled, so this face is
            // painted here, with the same inset and radius that Face uses for the other three.
            if (disabled && pressed) {
                QLinearGradient g(r.topLeft(), r.bottomLeft());
                g.setColorAt(0, QColor(0xbf, 0xda, 0xfb));
                g.setColorAt(1, QColor(0xa9, 0xcb, 0xf3));
                p.setPen(QPen(QColor(0x9c, 0xbc, 0xe6), 1));
                p.setBrush(g);
                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
            } else {
                // The radius of 11 is half the face's height of 22, so the ends come out as half
                // circles.
                Face(p, r, disabled ? Disabled : (pressed ? Selected : Normal), 11);
            }
            // Pressed is tested first, so the checked button keeps white text when it is disabled
            // too, on its pale blue.
            p.setPen(pressed ? Qt::white : (disabled ? kFaint : kInk));
            p.setFont(Font(11, QFont::DemiBold));
            p.drawText(r, Qt::AlignCenter, text);
            p.end();
            Save(img, QStringLiteral("%1%2%3.png")
                          .arg(base, pressed ? QStringLiteral("Press") : QString(),
                               disabled ? QStringLiteral("Disabled") : QString()));
        }
    }
}

// A hard disk seen from the front, for the drive pane and the saving dialog.
void DrawDrive(QPainter &p, const QRectF &r)
{
    // Every length but the pen width is a fraction of r, so the drive scales with the rectangle.
    // The gradient spans the whole of r while the box covers only 30% to 75% of its height, so the
    // box shows just the middle shades.
    QLinearGradient body(r.topLeft(), r.bottomLeft());
    body.setColorAt(0, QColor(0xf4, 0xf6, 0xf8));
    body.setColorAt(1, QColor(0xb9, 0xc0, 0xc9));
    p.setPen(QPen(QColor(0x8a, 0x90, 0x99), 1.2));
    p.setBrush(body);
    const QRectF box(r.left(), r.top() + r.height() * 0.3, r.width(), r.height() * 0.45);
    p.drawRoundedRect(box, r.width() * 0.08, r.width() * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5b, 0xd3, 0x6b));
    // The light sits 12% of the width in from the right edge. For the 68-pixel square that Drive
    // passes, the box is 30.6 high and the light's radius about 2.75.
    p.drawEllipse(QPointF(box.right() - box.width() * 0.12, box.center().y()), box.height() * 0.09,
                  box.height() * 0.09);
    p.setBrush(QColor(0x8a, 0x90, 0x99));
    // The slots begin at 10%, 18%, 26%, 34% and 42% of the width and the last ends at 46%, well
    // clear of the light.
    for (int i = 0; i < 5; ++i)
        p.drawRect(QRectF(box.left() + box.width() * (0.1 + i * 0.08), box.center().y() - box.height() * 0.15,
                          box.width() * 0.04, box.height() * 0.3));
}

void Drive()
{
    QImage img = Canvas(80, 80);
    QPainter p(&img);
    Setup(p);
    DrawDrive(p, QRectF(6, 6, 68, 68));
    p.end();
    Save(img, QStringLiteral("Resources/img_DriveForResult.png"));
}

// The product mark for the saving dialog: a blue tile with a photo.
void Product()
{
    QImage img = Canvas(120, 120);
    QPainter p(&img);
    Setup(p);
    const QRectF r(8, 8, 104, 104);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kBlueLight);
    g.setColorAt(1, kBlueDark);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, 24, 24);
    // The photo is centred across the tile (28 + 32 = 60) and sits 2 pixels above its middle. Each
    // later shape paints over the earlier ones, so the order must stay tile, photo, sky, hills,
    // sun.
    QRectF photo(28, 34, 64, 48);
    p.setBrush(Qt::white);
    p.drawRoundedRect(photo, 5, 5);
    QRectF inner = photo.adjusted(5, 5, -5, -5);
    p.setBrush(QColor(0xbf, 0xe0, 0xff));
    p.drawRect(inner);
    // The outline starts and ends at the lower corners of the inner picture, so the hills fill its
    // bottom edge. Their tops are at 35% and 75% of the width, with the dip at 60%.
    QPainterPath hills;
    hills.moveTo(inner.bottomLeft());
    hills.lineTo(inner.left() + inner.width() * 0.35, inner.top() + inner.height() * 0.35);
    hills.lineTo(inner.left() + inner.width() * 0.6, inner.top() + inner.height() * 0.7);
    hills.lineTo(inner.left() + inner.width() * 0.75, inner.top() + inner.height() * 0.5);
    hills.lineTo(inner.bottomRight());
    hills.closeSubpath();
    p.setBrush(QColor(0x2f, 0xa8, 0x5f));
    p.drawPath(hills);
    p.setBrush(QColor(0xff, 0xc1, 0x3b));
    p.drawEllipse(QPointF(inner.right() - 9, inner.top() + 9), 5, 5);
    p.end();
    Save(img, QStringLiteral("img_Product.png"));
}

// The big picture of the scan pane: a magnifier over a photo stack.
void ScanPicture()
{
    QImage img = Canvas(260, 200);
    QPainter p(&img);
    Setup(p);
    // Counts down so that the front photo is painted last: the angles are 8, -2 and then -12
    // degrees.
    for (int i = 2; i >= 0; --i) {
        p.save();
        // Moving first and then turning makes each photo, drawn around the origin, rotate about
        // its own centre at (110, 105). The save and restore around it keep the angles from adding
        // up and leave the magnifier in plain canvas coordinates.
        p.translate(110, 105);
        p.rotate(-12 + i * 10);
        p.setPen(QPen(QColor(0xc8, 0xcd, 0xd4), 1.5));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(-60, -45, 120, 90), 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(i == 0 ? QColor(0xbf, 0xe0, 0xff) : QColor(0xe8, 0xf0, 0xfa));
        p.drawRect(QRectF(-52, -37, 104, 74));
        // Only the front photo gets a scene; the two behind it are plain sheets.
        if (i == 0) {
            QPainterPath hills;
            hills.moveTo(-52, 37);
            hills.lineTo(-15, -5);
            hills.lineTo(10, 20);
            hills.lineTo(25, 5);
            hills.lineTo(52, 37);
            hills.closeSubpath();
            p.setBrush(QColor(0x2f, 0xa8, 0x5f));
            p.drawPath(hills);
            p.setBrush(QColor(0xff, 0xc1, 0x3b));
            p.drawEllipse(QPointF(35, -20), 8, 8);
        }
        p.restore();
    }
    // The handle goes in before the lens: it starts about 30 pixels from the lens centre, inside
    // the radius of 34, so the ring painted later covers the join.
    p.setPen(QPen(QColor(0x3a, 0x40, 0x4a), 9, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(198, 158), QPointF(232, 190));
    // Both colours are partly transparent, so the photos show through the glass. The gradient's
    // centre lies 3 left of and 5 above that of the circle, which sets the highlight off to the
    // upper left.
    QRadialGradient lens(QPointF(175, 130), 38);
    lens.setColorAt(0, QColor(255, 255, 255, 90));
    lens.setColorAt(1, QColor(0x9c, 0xc8, 0xff, 120));
    p.setPen(QPen(QColor(0x3a, 0x40, 0x4a), 6));
    p.setBrush(lens);
    p.drawEllipse(QPointF(178, 135), 34, 34);
    p.end();
    Save(img, QStringLiteral("img_Scan.png"));
}

// A picture of the scan-complete dialog, 366 x 182: a round sign in the
// colours given, the symbol drawn on it in white, the title and the advice.
void MessagePicture(const QString &file, const QColor &light, const QColor &dark, const QString &title,
                    const std::function<void(QPainter &)> &symbol)
{
    QImage img = Canvas(366, 182);
    QPainter p(&img);
    Setup(p);
    QRadialGradient g(QPointF(70, 80), 46);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(70, 80), 40, 40);
    // This pen and the empty brush are what the symbol callback draws with. With the sign's
    // gradient still set, a path such as the tick would be filled as well as stroked. The callback
    // works in canvas coordinates, where the sign is centred on (70, 80) with a radius of 40.
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    symbol(p);
    // Replaces the wide white pen of the symbol, which would otherwise give white text.
    p.setPen(QColor(0x2b, 0x2f, 0x36));
    p.setFont(Font(20, QFont::Bold));
    p.drawText(QRectF(130, 40, 220, 30), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setFont(Font(13));
    p.setPen(QColor(0x4a, 0x52, 0x5e));
    // The text box ends at x = 350, 16 pixels short of the right edge, and the advice wraps inside
    // it. The wording is the same for both dialogs.
    p.drawText(QRectF(130, 74, 220, 70), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Check the files you want back and click Recover to save them to a folder."));
    p.end();
    Save(img, file);
}

// The scan is complete: a tick.
void ScanCompleted()
{
    MessagePicture(QStringLiteral("img_ScanCompleted.png"), QColor(0x5b, 0xd3, 0x6b), QColor(0x2f, 0xa8, 0x5f),
                   QStringLiteral("Scan Completed"), [](QPainter &p) {
                       QPainterPath tick;
                       tick.moveTo(52, 81);
                       tick.lineTo(66, 95);
                       tick.lineTo(90, 66);
                       p.drawPath(tick);
                   });
}

// A saved scan was read back (nothing was scanned): an arrow into a tray.
void ScanLoaded()
{
    MessagePicture(QStringLiteral("img_ScanLoaded.png"), kBlueLight, kBlue, QStringLiteral("Saved Scan Loaded"),
                   [](QPainter &p) {
                       p.drawLine(QPointF(70, 58), QPointF(70, 86));
                       // The tip of the head is one pixel below the shaft's end. Polylines are not
                       // closed, so the tray drawn next stays open at the top.
                       const QPointF head[] = {{59, 76}, {70, 87}, {81, 76}};
                       p.drawPolyline(head, 3);
                       const QPointF tray[] = {{52, 90}, {52, 100}, {88, 100}, {88, 90}};
                       p.drawPolyline(tray, 4);
                   });
}

void Recover(bool disabled)
{
    // The size and the corner radius match those of BigBlankButton. Both states keep the same
    // geometry and lettering and differ in colours alone.
    QImage img = Canvas(117, 32);
    QPainter p(&img);
    Setup(p);
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, disabled ? QColor(0xd9, 0xdd, 0xe2) : kBlueLight);
    g.setColorAt(1, disabled ? QColor(0xc6, 0xcb, 0xd2) : kBlue);
    p.setPen(QPen(disabled ? QColor(0xb9, 0xbe, 0xc5) : kBlueDark, 1));
    p.setBrush(g);
    // Starting at 0.5 with a size of 116 x 31 puts the border on the outermost pixels of the 117 x
    // 32 canvas.
    p.drawRoundedRect(QRectF(0.5, 0.5, 116, 31), 7, 7);
    p.setPen(disabled ? QColor(0xf4, 0xf5, 0xf7) : Qt::white);
    p.setFont(Font(14, QFont::Bold));
    p.drawText(QRectF(0, 0, 117, 32), Qt::AlignCenter, QStringLiteral("Recover"));
    p.end();
    Save(img, disabled ? QStringLiteral("Resources/img_RecoverDisable.png") : QStringLiteral("Resources/img_Recover.png"));
}

void BigBlankButton()
{
    QImage img = Canvas(117, 32);
    QPainter p(&img);
    Setup(p);
    Face(p, QRectF(0, 0, 117, 32), Normal, 7);
    p.end();
    Save(img, QStringLiteral("Resources/img_BigBlankButton.png"));
}

void Stop(bool pressed)
{
    QImage img = Canvas(25, 25);
    QPainter p(&img);
    Setup(p);
    p.setPen(Qt::NoPen);
    p.setBrush(pressed ? QColor(0xb0, 0x2a, 0x2a) : QColor(0xe0, 0x45, 0x45));
    p.drawEllipse(QRectF(1, 1, 23, 23));
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    // The cross runs from 8.5 to 16.5 both ways, so its middle is at 12.5, the centre of the disc.
    // Pressing changes only the disc's colour.
    p.drawLine(QPointF(8.5, 8.5), QPointF(16.5, 16.5));
    p.drawLine(QPointF(16.5, 8.5), QPointF(8.5, 16.5));
    p.end();
    Save(img, pressed ? QStringLiteral("img_StopPressed.png") : QStringLiteral("img_Stop.png"));
}

void SmallGlyphs()
{
    { // Hide / Show the drive information: a small chevron in a circle.
        for (int show = 0; show < 2; ++show) {
            QImage img = Canvas(16, 16);
            QPainter p(&img);
            Setup(p);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x9a, 0xa1, 0xab));
            p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath chevron;
            // Show points down and Hide points up; the two are mirror images about y = 8, the
            // middle of the disc.
            if (show) {
                chevron.moveTo(4.5, 6.5);
                chevron.lineTo(8, 10);
                chevron.lineTo(11.5, 6.5);
            } else {
                chevron.moveTo(4.5, 9.5);
                chevron.lineTo(8, 6);
                chevron.lineTo(11.5, 9.5);
            }
            // Filling would close the open chevron into a triangle, so the disc's brush is taken
            // away and only the stroke is drawn.
            p.setBrush(Qt::NoBrush);
            p.drawPath(chevron);
            p.end();
            Save(img, show ? QStringLiteral("img_Show.png") : QStringLiteral("img_Hide.png"));
        }
    }
    { // Information mark.
        QImage img = Canvas(32, 32);
        QPainter p(&img);
        Setup(p);
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(2, 2, 28, 28));
        p.setBrush(Qt::white);
        // The dot ends at 11.7 and the bar begins at 13.5, which leaves a gap of 1.8; both are
        // centred on x = 16.
        p.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
        p.drawRoundedRect(QRectF(14, 13.5, 4, 11), 1.5, 1.5);
        p.end();
        Save(img, QStringLiteral("Resources/img_SmallInfo.png"));
    }
    // Plus is the minus picture with an upright added; both strokes are 6 long and cross at (5,
    // 7.5), the centre of the canvas.
    for (int plus = 0; plus < 2; ++plus) {
        QImage img = Canvas(10, 15);
        QPainter p(&img);
        Setup(p);
        p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2, 7.5), QPointF(8, 7.5));
        if (plus)
            p.drawLine(QPointF(5, 4.5), QPointF(5, 10.5));
        p.end();
        Save(img, plus ? QStringLiteral("Resources/img_ZoomPlus.png") : QStringLiteral("Resources/img_ZoomMinus.png"));
    }
    { // Slider handle.
        QImage img = Canvas(16, 16);
        QPainter p(&img);
        Setup(p);
        // The bright spot at (7, 6) lies up and left of the handle's centre at (8, 8), so the knob
        // looks round and lit from above.
        QRadialGradient g(QPointF(7, 6), 8);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(0xd6, 0xda, 0xe0));
        p.setPen(QPen(QColor(0x9a, 0xa1, 0xab), 1));
        p.setBrush(g);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.end();
        Save(img, QStringLiteral("Resources/img_Slider.png"));
    }
}

void Strips()
{
    { // Header of the left pane: a light gradient with a bottom rule.
        // Neither Canvas nor Setup is needed here: the gradient covers every pixel, and the
        // straight edges lie on whole pixels, so there is nothing to smooth.
        QImage img(400, 28, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        QLinearGradient g(0, 0, 0, 28);
        g.setColorAt(0, QColor(0xf7, 0xf8, 0xfa));
        g.setColorAt(1, QColor(0xe3, 0xe7, 0xec));
        p.fillRect(img.rect(), g);
        p.setPen(QColor(0xc4, 0xc9, 0xd0));
        // Integer end points are both included, so this fills row 27, the last of 28, from the
        // first column to the last.
        p.drawLine(0, 27, 399, 27);
        p.end();
        Save(img, QStringLiteral("img_Header.png"));
    }
    { // The separator line between the panes.
        QImage img(400, 3, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        // Three rows, each lighter than the one above, fill the whole height of 3, so no pixel is
        // left undefined.
        p.fillRect(0, 0, 400, 1, QColor(0xd0, 0xd4, 0xda));
        p.fillRect(0, 1, 400, 1, QColor(0xe4, 0xe7, 0xeb));
        p.fillRect(0, 2, 400, 1, QColor(0xf3, 0xf4, 0xf6));
        p.end();
        Save(img, QStringLiteral("img_ScanLine.png"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before any text is drawn, since Qt's fonts depend on it. It also removes the
    // options Qt itself understands from argc and argv, which is why the arguments are checked
    // only afterwards.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: DrawResultsArtwork OUTDIR\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    // The number picks the glyph in ViewButton's switch. From here on each call writes its own
    // files and relies only on g_out, so the order of the calls does not matter.
    ViewButton(QStringLiteral("img_ThumbView"), 0);
    ViewButton(QStringLiteral("img_DetailsView"), 1);
    ViewButton(QStringLiteral("img_ColumnView"), 2);
    ViewButton(QStringLiteral("img_CoverView"), 3);
    ListModeButton(QStringLiteral("img_Normal"), QStringLiteral("Folders"));
    ListModeButton(QStringLiteral("img_FileList"), QStringLiteral("File Types"));
    ListModeButton(QStringLiteral("img_FilteredList"), QStringLiteral("Filtered"));
    Drive();
    Product();
    ScanPicture();
    ScanCompleted();
    ScanLoaded();
    Recover(false);
    Recover(true);
    BigBlankButton();
    Stop(false);
    Stop(true);
    SmallGlyphs();
    Strips();
    return 0;
}
