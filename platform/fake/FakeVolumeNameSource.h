/*
 * Hands back the list a test stored, empty until one is set.
 */
#pragma once

#include "platform/VolumeNameSource.h"

class FakeVolumeNameSource : public VolumeNameSource
{
public:
    QList<MediumVolumeName> Names;
    QList<MediumVolumeName> VolumeNames() override { return Names; }
};
