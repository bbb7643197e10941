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
    SideOffsetX = (1024 - CoverFlowMath::fsin(TiltAngle + 256)) * half + SlideWidth * 1024;
    SideOffsetY = CoverFlowMath::fsin(TiltAngle) * half + SlideWidth * 256;
    SlideSpacing = 40;
}

void CoverFlowState::AppendSlide(const QImage &image, qint64 id, const QString &name)
{
    const int index = SlideCount();
    SlideImages.append(image);
    SlideVersions.append(m_nextVersion++);
    SlideIds.append(id);
    SlideLoaded.append(!image.isNull());
    SlideNames.append(name);
    if (!IndexOfId.contains(id))
        IndexOfId.insert(id, index);
}

void CoverFlowState::SetPicture(int index, const QImage &image)
{
    if (!HasSlide(index))
        return;
    SlideImages[index] = image;
    SlideVersions[index] = m_nextVersion++;
    SlideLoaded[index] = true;
}

void CoverFlowState::ForgetPicture(int index)
{
    if (!HasSlide(index))
        return;
    SlideImages[index] = QImage();
    SlideVersions[index] = m_nextVersion++;
    SlideLoaded[index] = false;
}

void CoverFlowState::Clear()
{
    SlideImages.clear();
    SlideVersions.clear();
    SlideIds.clear();
    SlideLoaded.clear();
    SlideNames.clear();
    IndexOfId.clear();
}
