#include "app/ImageVolumeWalk.h"

QList<VOLUMEINFO> ImageVolumeWalk::Walk(const VOLUMEINFO &image)
{
    Q_UNUSED(image);
    return {};
}
