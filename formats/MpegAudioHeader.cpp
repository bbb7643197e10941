/*
 * Turns the index fields of an MPEG audio frame header into hertz, kbit/s and the frame's length
 * in bytes. FrameLength builds on SampleRate and Bitrate, whose 0 for reserved or free-format
 * values it must catch before dividing. IsValid is a separate test and also refuses emphasis 2,
 * which the length ignores.
 */
#include "formats/MpegAudioHeader.h"

namespace {

// Sample rates by version (MPEG-2.5, reserved, MPEG-2, MPEG-1) and index.
constexpr int kSampleRates[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// Bit rates in kbit/s for the indexes 1 to 14.
constexpr int kMpeg1Layer1[14] = {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
constexpr int kMpeg1Layer2[14] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr int kMpeg1Layer3[14] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kMpeg2Layer1[14] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
constexpr int kMpeg2Layer23[14] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

} // namespace

bool MpegAudioHeader::IsValid() const
{
    return FrameSync() == 0x7FF && Version() != Reserved && Layer() != LayerReserved && BitrateIndex() != 0
        && BitrateIndex() != 15 && SampleRateIndex() != 3 && Emphasis() != 2;
}

int MpegAudioHeader::SampleRate() const
{
    const int index = SampleRateIndex();
    return index == 3 ? 0 : kSampleRates[Version()][index];
}

int MpegAudioHeader::Bitrate() const
{
    const int index = BitrateIndex();
    // The tables keep indexes 1 to 14 at 0 to 13, so 0 and 15 would read outside them.
    if (index == 0 || index == 15 || Version() == Reserved)
        return 0;
    const bool mpeg1 = Version() == Mpeg1;
    switch (Layer()) {
    case Layer1: return (mpeg1 ? kMpeg1Layer1 : kMpeg2Layer1)[index - 1];
    case Layer2: return (mpeg1 ? kMpeg1Layer2 : kMpeg2Layer23)[index - 1];
    case Layer3: return (mpeg1 ? kMpeg1Layer3 : kMpeg2Layer23)[index - 1];
    default: return 0;
    }
}

quint32 MpegAudioHeader::FrameLength() const
{
    const quint32 rate = quint32(SampleRate());
    const quint32 bitrate = quint32(Bitrate());
    if (rate == 0 || bitrate == 0)
        return 0;
    const quint32 pad = quint32(Padding());
    switch (Layer()) {
    case Layer1: return (12000 * bitrate / rate + pad) * 4;
    case Layer2: return 144000 * bitrate / rate + pad;
    // MPEG-1 at 128 kbit/s and 44100 Hz gives 417, or 418 padded; lower versions carry half the
    // samples per frame.
    case Layer3: return (Version() == Mpeg1 ? 144000 : 72000) * bitrate / rate + pad;
    default: return 0;
    }
}
