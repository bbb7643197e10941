/*
 * Lays out a fixed form by coordinates, ties two number boxes to a two-handled slider and carries
 * a sector range between the form and GlobalApp. SetSectorRange converts the application's ranges
 * to sectors and loads them; ValidateRange, which closing also runs, takes the typed texts back
 * the other way. A stored range stops before its end value while the ending box shows the last
 * sector held, so LastSectorOf and EndText convert between the two. SetSectorRange has to come
 * before ValidateRange, which checks against the range, counting and class kept there.
 */
#include "app/settings/SelectRegionWidget.h"

#include "results/window/GlobalApp.h"
#include "widgets/LongSpinBox.h"
#include "widgets/SpanSlider.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>

#include <limits>

SelectRegionWidget::SelectRegionWidget(GlobalApp &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("SelectRegionWidget"));
    setFixedSize(420, 260);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    // A child widget does not paint its palette's window colour by itself; without this the white
    // set above would not show.
    setAutoFillBackground(true);
    // The order matters: BuildRuler draws into the ScaleFrame made by BuildForm, and
    // CreateSpanSlider connects the boxes made there.
    BuildForm();
    BuildRuler();
    CreateSpanSlider();
}

void SelectRegionWidget::BuildForm()
{
    auto label = [this](const QString &text, const QRect &geometry) {
        auto *l = new QLabel(text, this);
        l->setGeometry(geometry);
        return l;
    };
    Label1 = label(tr("<b style=\"color:#191919\">Select Range to Search Desired Files.</b>"), {116, 20, 261, 21});
    Label2 = label(tr("<p style=\"color:#333333\">Select Starting &amp; Ending Sector OR<br>Select Range on Scale "
                      "below.</p>"),
                   {116, 50, 301, 41});
    Label2->setWordWrap(true);
    // Occupies the same area as Label1 and Label2, so it stays hidden until ShowImagingHeading
    // swaps it for them.
    CreateImageLabel = label(tr("<p style=\"color:#333333\"><b>Select Range to Create Image.</b><br><br>Select "
                                "Starting &amp; Ending Sector OR<br>Select Range on Scale below.</p>"),
                             {116, 18, 281, 71});
    CreateImageLabel->setWordWrap(true);
    CreateImageLabel->hide();
    PixmapLabel = label(QString(), {31, 21, 67, 67});
    QPixmap picture(67, 67);
    // A new QPixmap holds undefined pixels until it is filled. The painter below has its own block
    // so that it is finished before the label takes the picture.
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x5C, 0x5C, 0x5C), 2));
        p.setBrush(QColor(0xE8, 0xEE, 0xF6));
        p.drawRoundedRect(QRectF(4, 14, 59, 40), 5, 5);
        p.setBrush(QColor(0x3D, 0x8E, 0xE0));
        p.drawRect(QRectF(18, 26, 26, 16));
    }
    PixmapLabel->setPixmap(picture);

    StartingSectorSpinBox = new LongSpinBox(this);
    StartingSectorSpinBox->setGeometry(38, 123, 110, 25);
    StartingSectorSpinBox->setObjectName(QStringLiteral("StartingSectorSpinBox"));
    Label3 = label(tr("<b style=\"color:#333333\">Starting Sector</b>"), {38, 150, 111, 16});
    EndingSectorSpinBox = new LongSpinBox(this);
    EndingSectorSpinBox->setGeometry(282, 123, 110, 25);
    EndingSectorSpinBox->setObjectName(QStringLiteral("EndingSectorSpinBox"));
    Label4 = label(tr("<b style=\"color:#333333\">Ending Sector</b>"), {282, 150, 111, 16});
    for (QLabel *l : {Label3, Label4}) {
        QFont f = l->font();
        f.setPointSize(10);
        l->setFont(f);
    }
    auto *scaleLabel = label(tr("Range Selection Scale"), {40, 176, 119, 16});
    QFont small = scaleLabel->font();
    small.setPointSize(8);
    scaleLabel->setFont(small);
    auto *line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Sunken);
    line2->setGeometry(157, 185, 234, 3);
    ScaleFrame = new QFrame(this);
    ScaleFrame->setGeometry(40, 190, 350, 31);
    ScaleFrame->setFixedSize(350, 31);
}

// Numbers 0 to 100 over long and short ticks, 35 pixels a tenth.
void SelectRegionWidget::BuildRuler()
{
    // With the frame 350 pixels wide, u is 35 (ten percent) and s is 7 (two percent). Both
    // divisions are whole, so another width has to be a multiple of 50 for the ticks to end at the
    // frame's edge.
    const int u = ScaleFrame->width() / 10;
    const int s = u / 5;
    QFont numbers = font();
    numbers.setPointSize(7);
    for (int k = 0; k <= 10; ++k) {
        auto *n = new QLabel(QString::number(k * 10), ScaleFrame);
        n->setFont(numbers);
        // Numbers are shifted left to sit about their tick, except at the ends, where they must
        // stay inside the frame: 0 starts at 0, 50 at 169, and 100 at 333 with a width of 17,
        // ending at 350.
        const int x = k == 0 ? 0 : k == 1 ? u - 4 : k == 10 ? 10 * u - 17 : k * u - 6;
        n->setGeometry(x, 6, k == 10 ? 17 : 12, 12);
        auto *tick = new QFrame(ScaleFrame);
        // The last tick moves in by one pixel, to 349, as 350 would lie outside the frame.
        tick->setGeometry(k == 10 ? 10 * u - 1 : k * u, 20, 1, 10);
        tick->setStyleSheet(QStringLiteral("background:#010101"));
    }
    for (int k = 1; k < 50; ++k) {
        // Every fifth short tick would fall on a long one: 5 * 7 is 35.
        if (k % 5 == 0)
            continue;
        auto *tick = new QFrame(ScaleFrame);
        tick->setGeometry(k * s, 25, 1, 5);
        tick->setStyleSheet(QStringLiteral("background:#555555"));
    }
    ScaleFrame->show();
}

void SelectRegionWidget::CreateSpanSlider()
{
    Slider = new SpanSlider(this);
    Slider->setObjectName(QStringLiteral("SpanSlider"));
    Slider->setGeometry(34, 220, 362, 20);
    // Boxes and handles follow each other in both directions. ValidateRange reads the boxes alone,
    // so a moved handle counts only through the last two connections.
    connect(StartingSectorSpinBox, &LongSpinBox::ValueChanged, Slider, &SpanSlider::SetLowerValue);
    connect(EndingSectorSpinBox, &LongSpinBox::ValueChanged, Slider, &SpanSlider::SetUpperValue);
    connect(Slider, &SpanSlider::LowerValueChanged, StartingSectorSpinBox, &LongSpinBox::SetValue);
    connect(Slider, &SpanSlider::UpperValueChanged, EndingSectorSpinBox, &LongSpinBox::SetValue);
}

void SelectRegionWidget::SetSectorRange(FsClassCode fsClass, const SectorRangeChoice::Blocks &blocks)
{
    // The page shows and takes sectors, whatever the device range counts.
    m_blocks = blocks;
    // Kept in the device's own counting, beside the converted sectors, because ValidateBlocks
    // takes the limits that way.
    m_range[0] = m_app.DeviceRange[0];
    m_range[1] = m_app.DeviceRange[1];
    m_first = SectorRangeChoice::SectorOf(blocks, m_range[0]);
    m_last = SectorRangeChoice::SectorOf(blocks, m_range[1]);
    // The range in force, where it lies within the device's (a range the
    // user narrowed before, shown again as it is taken); else the whole.
    quint64 start = SectorRangeChoice::SectorOf(blocks, m_app.ScanRange[0]);
    quint64 end = SectorRangeChoice::SectorOf(blocks, m_app.ScanRange[1]);
    // For a device range of 0 to 1000, a range in force of 200 to 500 is kept, while 500 to 500
    // (empty) or 200 to 1200 (past the end) gives way to the whole.
    if (!(m_first <= start && start < end && end <= m_last)) {
        start = m_first;
        end = m_last;
    }
    // Both ends are shown as sectors of the range: the ending sector is the
    // last one it holds.
    const auto first = qint64(m_first);
    const qint64 last = LastSectorOf(m_last);
    // The slider first, quietly, so its old range clamps nothing into the
    // boxes; the device's bounds are the limits of both.
    Slider->SetSpanQuietly(qint64(start), LastSectorOf(end), first, last);
    StartingSectorSpinBox->SetRange(first, last);
    StartingSectorSpinBox->SetValue(qint64(start));
    EndingSectorSpinBox->SetRange(first, last);
    EndingSectorSpinBox->SetValue(LastSectorOf(end));
    m_fsClass = fsClass;
}

void SelectRegionWidget::ShowDefaultLabels()
{
    for (QLabel *l : {Label1, Label2, Label3, Label4})
        l->show();
    CreateImageLabel->hide();
    PixmapLabel->show();
}

void SelectRegionWidget::ShowImagingHeading()
{
    Label1->hide();
    Label2->hide();
    CreateImageLabel->show();
}

qint64 SelectRegionWidget::LastSectorOf(quint64 end) const
{
    // Needs m_first to be set already. With m_first at 63, an end of 1000 gives 999 and an end of
    // 63 gives 63; the comparison also keeps an end of 0 from wrapping round in the unsigned
    // subtraction.
    return qint64(end > m_first ? end - 1 : m_first);
}

// The ending sector typed, as the end of a range: the sector after it. A
// text that is no sector stays as it is, for the checks to refuse.
QString SelectRegionWidget::EndText() const
{
    const QString text = EndingSectorSpinBox->CleanText();
    // The digits are checked one by one because toLongLong would also accept a sign or surrounding
    // spaces. It then clears the flag itself on overflow. So "999" becomes "1000", while an empty
    // text, "-5" or a number too large is returned unchanged.
    bool number = !text.isEmpty();
    for (const QChar c : text)
        number = number && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const qint64 last = number ? text.toLongLong(&number) : 0;
    // The largest qint64 has no successor, so adding one would overflow.
    if (!number || last == std::numeric_limits<qint64>::max())
        return text;
    return QString::number(last + 1);
}

void SelectRegionWidget::ResetToComplete()
{
    StartingSectorSpinBox->SetValue(qint64(m_first));
    EndingSectorSpinBox->SetValue(LastSectorOf(m_last));
}

// The boxes keep what was typed, also a start below the source's first
// sector: such a choice is refused here, with the warning, never replaced
// in silence.
void SelectRegionWidget::ValidateRange()
{
    m_app.CompleteRangeSelected = true;
    const SectorRangeChoice::Result r = SectorRangeChoice::ValidateBlocks(
        StartingSectorSpinBox->CleanText(), EndText(), m_range[0], m_range[1], m_blocks, m_fsClass);
    if (r.Verdict != SectorRangeChoice::Outcome::Taken) {
        QMessageBox box(QMessageBox::Warning, QString(), SectorRangeChoice::WarningText(r.Verdict, m_fsClass),
                        QMessageBox::Ok, this);
        box.setInformativeText(SectorRangeChoice::WarningInformativeText(r.Verdict));
        box.exec();
        // Reset only once the warning is dismissed, so the refused entry stays in the boxes while
        // the user reads it.
        ResetToComplete();
    }
    // Reached after a refusal too: the values come from the result, not from the boxes just reset.
    m_app.ScanRange[0] = r.ScanRange[0];
    m_app.ScanRange[1] = r.ScanRange[1];
    m_app.CompleteRangeSelected = r.Complete;
}

void SelectRegionWidget::closeEvent(QCloseEvent *event)
{
    // The choice is stored on the way out. A refused one brings the warning but does not keep the
    // page open.
    ValidateRange();
    event->accept();
}
