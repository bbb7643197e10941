/*
 * Holds the slides as parallel lists and works out where the drawn ones rest. A picture lives
 * either in the small shared list, which SlideShared points into, or in m_own under the slide's
 * position, so code that moves or replaces slides must keep both and m_sharedSlides in step.
 * ComputeGeometry has to run before ResetSlides, which builds the layout from the tilt and
 * offsets.
 */
#include "results/views/CoverFlowState.h"

#include "results/views/CoverFlowMath.h"

void CoverFlowState::ResetSlides()
{
    CentreSlide = {int(CentreIndex), 0, 0, 0, 256};
    LeftSlides.resize(SideSlides);
    RightSlides.resize(SideSlides);
    for (int i = 0; i < SideSlides; ++i) {
        const int blend = i == 4 ? 128 : i == 5 ? 0 : 256;
        const int x = SideOffsetX + SlideSpacing * i * CoverFlowMath::One;
        LeftSlides[i] = {int(CentreIndex) - 1 - i, TiltAngle, -x, SideOffsetY, blend};
        RightSlides[i] = {int(CentreIndex) + 1 + i, -TiltAngle, x, SideOffsetY, blend};
    }
}

void CoverFlowState::ComputeGeometry()
{
    TiltAngle = 199; // about 70 degrees
    const int half = SlideWidth / 2;
    // For the default width of 150 this is (1024 - 347) * 75 + 153600 = 204375, about 200 units to
    // the side.
    SideOffsetX = (1024 - CoverFlowMath::fsin(TiltAngle + 256)) * half + SlideWidth * 1024;
    SideOffsetY = CoverFlowMath::fsin(TiltAngle) * half + SlideWidth * 256;
    SlideSpacing = 40;
}

quint8 CoverFlowState::SharedIndex(const QImage &image)
{
    // Slot 0 is a placeholder, because index 0 means no shared picture; that leaves room for 63
    // real ones.
    if (m_shared.isEmpty())
        m_shared.append(HeldPicture{});
    // Copies of one QImage have the same cache key, so repeats are found without comparing pixels.
    const qint64 key = image.cacheKey();
    for (qsizetype i = 1; i < m_shared.size(); ++i)
        if (m_shared.at(i).Image.cacheKey() == key)
            return quint8(i);
    if (m_shared.size() >= MaxShared)
        return 0;
    m_shared.append(HeldPicture{image, m_nextVersion++});
    return quint8(m_shared.size() - 1);
}

void CoverFlowState::AppendSlide(const QImage &image, qint64 id, const QString &name)
{
    const int index = SlideCount();
    quint8 shared = 0;
    if (!image.isNull()) {
        shared = SharedIndex(image);
        // The shared list is full, so the slide keeps the picture under its own position.
        if (shared == 0)
            m_own.insert(index, HeldPicture{image, m_nextVersion++});
        else
            ++m_sharedSlides;
    }
    SlideIds.append(id);
    SlideNames.append(name);
    SlideShared.append(shared);
    SlideLoaded.append(!image.isNull());
}

void CoverFlowState::Reorder(const QList<int> &from)
{
    if (from.size() != SlideCount())
        return;
    QList<qint64> ids;
    QStringList names;
    QList<quint8> shared;
    QList<bool> loaded;
    QHash<int, HeldPicture> own;
    for (qsizetype i = 0; i < from.size(); ++i) {
        const int old = from.at(i);
        ids.append(SlideIds.at(old));
        names.append(SlideNames.at(old));
        shared.append(SlideShared.at(old));
        loaded.append(SlideLoaded.at(old));
        // m_own is keyed by position, so its pictures need new keys; they keep their versions.
        if (const auto it = m_own.constFind(old); it != m_own.cend())
            own.insert(int(i), *it);
    }
    SlideIds.swap(ids);
    SlideNames.swap(names);
    SlideShared.swap(shared);
    SlideLoaded.swap(loaded);
    m_own.swap(own);
}

void CoverFlowState::SetPicture(int index, const QImage &image)
{
    if (!HasSlide(index))
        return;
    // The shared picture is given up first, or PictureCount would count the slide twice.
    if (SlideShared.at(index) != 0) {
        SlideShared[index] = 0;
        --m_sharedSlides;
    }
    if (image.isNull())
        m_own.remove(index);
    else
        m_own.insert(index, HeldPicture{image, m_nextVersion++});
    // Set for a null image as well, since the picture has then been asked for.
    SlideLoaded[index] = true;
}

void CoverFlowState::ForgetPicture(int index)
{
    if (!HasSlide(index))
        return;
    if (SlideShared.at(index) != 0) {
        SlideShared[index] = 0;
        --m_sharedSlides;
    }
    m_own.remove(index);
    SlideLoaded[index] = false;
}

void CoverFlowState::Clear()
{
    SlideIds.clear();
    SlideNames.clear();
    SlideShared.clear();
    SlideLoaded.clear();
    m_shared.clear();
    m_own.clear();
    // m_nextVersion runs on, so pictures added after clearing get versions not used before.
    m_sharedSlides = 0;
}

QImage CoverFlowState::Picture(int index) const
{
    if (!HasSlide(index))
        return QImage();
    if (const quint8 shared = SlideShared.at(index))
        return m_shared.at(shared).Image;
    const auto it = m_own.constFind(index);
    return it == m_own.cend() ? QImage() : it->Image;
}

quint64 CoverFlowState::PictureVersion(int index) const
{
    // Versions start at 1, so 0 stands for no picture.
    if (!HasSlide(index))
        return 0;
    if (const quint8 shared = SlideShared.at(index))
        return m_shared.at(shared).Version;
    const auto it = m_own.constFind(index);
    return it == m_own.cend() ? 0 : it->Version;
}

int CoverFlowState::PictureCount() const
{
    return m_sharedSlides + int(m_own.size());
}
