#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>
#include <QtGlobal>

// Where one drawn slide stands: its index in the slide list (may lie
// outside it: nothing is drawn then), its turn about the vertical axis
// (1024 a full turn), the position of its centre relative to the middle of
// the view (X across, Y in depth, fixed point) and its blend with the
// background (256 opaque, 0 not drawn).
struct SlideInfo
{
    int Index = 0;
    int Angle = 0;
    int X = 0;
    int Y = 0;
    int Blend = 256;
};

// The slides of the cover flow and their placement, shared by the widget,
// its animator and its renderer. A slide is an id, a name and, at most, a
// picture: the slide vectors always have the same length and hold nothing
// per slide beyond that, so a row of a million slides stays small. Pictures
// handed in with the slides are usually one of a few shared ones (a folder,
// a sound); those are kept once and referred to by a byte per slide. Other
// pictures (those fetched for slides near the centre) are kept by slide.
// Every picture carries a version, so the renderer sees when the picture of
// an entry was replaced.
struct CoverFlowState
{
    static constexpr int SideSlides = 6;

    QRgb BackgroundColor = 0;
    int SlideWidth = 150;
    int SlideHeight = 200;
    int ReflectionMode = 2; // 0 none, 1 plain, 2 blurred

    QList<qint64> SlideIds;          // 64-bit entry ids
    QStringList SlideNames;
    QList<quint8> SlideShared;       // index into the shared pictures, 0: none
    QList<bool> SlideLoaded;         // the picture was asked for (or handed in)

    int TiltAngle = 0;
    int SlideSpacing = 0;
    int SideOffsetX = 0;
    int SideOffsetY = 0;
    SlideInfo CentreSlide;
    QList<SlideInfo> LeftSlides;
    QList<SlideInfo> RightSlides;
    qint64 CentreIndex = 0;

    int SlideCount() const { return int(SlideIds.size()); }
    bool HasSlide(qint64 index) const { return index >= 0 && index < SlideCount(); }

    // The resting layout around CentreIndex.
    void ResetSlides();
    // The tilt and the side offsets for the slide size.
    void ComputeGeometry();

    void AppendSlide(const QImage &image, qint64 id, const QString &name);
    // New slide i is old slide from[i], with its picture; from holds every
    // old index once.
    void Reorder(const QList<int> &from);
    void SetPicture(int index, const QImage &image);
    // Drops the picture; it is asked for again when the user comes near.
    void ForgetPicture(int index);
    void Clear();

    // The picture of a slide (null: drawn as the blank slide) and its version.
    QImage Picture(int index) const;
    quint64 PictureVersion(int index) const;
    // How many slides have a picture.
    int PictureCount() const;

private:
    struct HeldPicture
    {
        QImage Image;
        quint64 Version = 0;
    };
    // Pictures handed in with slides, shared by every slide that has one of
    // them; the first is none.
    static constexpr int MaxShared = 64;
    quint8 SharedIndex(const QImage &image);

    QList<HeldPicture> m_shared;
    QHash<int, HeldPicture> m_own; // by slide
    int m_sharedSlides = 0;        // slides drawn with a shared picture
    quint64 m_nextVersion = 1;
};
