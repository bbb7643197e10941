#pragma once

#include "device/VOLUMEINFO.h"
#include "scan/SectorRangeChoice.h"

#include <QWidget>

class GlobalApp;
class LongSpinBox;
class QFrame;
class QLabel;
class SpanSlider;

// The sector-range page of the advanced settings: the source's range in
// sectors, its first and its last sector, in two spin boxes and on a
// two-handled slider under a ruler.
// ValidateRange turns the choice into GlobalApp::ScanRange and
// GlobalApp::CompleteRangeSelected, falling back to the complete range with
// a warning when the choice cannot be used. A range counted in blocks (the HFS-family block scan) is shown and
// taken in sectors all the same; the scan gets every block the sectors touch.
class SelectRegionWidget : public QWidget
{
    Q_OBJECT

public:
    SelectRegionWidget(GlobalApp &app, QWidget *parent);

    // Loads the source: its complete range (GlobalApp::DeviceRange, counted
    // as `blocks` says) as the limits, and the range in force
    // (GlobalApp::ScanRange) as the choice shown, or the complete range
    // where that lies outside the source's.
    void SetSectorRange(FsClassCode fsClass, const SectorRangeChoice::Blocks &blocks = {});
    // The scan heading (true) or the imaging heading (false).
    void ShowDefaultLabels();
    void ShowImagingHeading();
    // Checks the page and writes GlobalApp::ScanRange and
    // GlobalApp::CompleteRangeSelected; never refuses.
    void ValidateRange();

    LongSpinBox *StartingSectorSpinBox = nullptr;
    LongSpinBox *EndingSectorSpinBox = nullptr;
    SpanSlider *Slider = nullptr;
    QLabel *PixmapLabel = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *CreateImageLabel = nullptr;
    QFrame *ScaleFrame = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildForm();
    void BuildRuler();
    void CreateSpanSlider();
    void ResetToComplete();
    // The last sector of a range that ends before end (its first sector
    // for an empty one).
    qint64 LastSectorOf(quint64 end) const;
    QString EndText() const;

    GlobalApp &m_app;
    quint64 m_first = 0; // the device range the page shows, in sectors
    quint64 m_last = 0;
    SectorRangeChoice::Blocks m_blocks; // how GlobalApp's ranges count
    quint64 m_range[2] = {0, 0};        // the device range, counted so
    FsClassCode m_fsClass = FsClassCode::HfsPlusOrNone;
};
