#pragma once

#include <QtGlobal>

// The four bytes of an MPEG audio frame header (ISO/IEC 11172-3, 13818-3 and
// the MPEG-2.5 extension) and the fields read from them. The first byte is in
// the top eight bits of the word.
class MpegAudioHeader
{
public:
    enum Version { Mpeg25 = 0, Reserved = 1, Mpeg2 = 2, Mpeg1 = 3 };
    enum Layer { LayerReserved = 0, Layer3 = 1, Layer2 = 2, Layer1 = 3 };

    MpegAudioHeader() = default;
    explicit MpegAudioHeader(quint32 word) : m_word(word) {}
    // The header at p (four bytes, taken unsigned).
    static MpegAudioHeader At(const uchar *p)
    {
        return MpegAudioHeader(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]);
    }

    quint32 Word() const { return m_word; }
    int FrameSync() const { return int(m_word >> 21); }
    int Version() const { return int((m_word >> 19) & 3); }
    int Layer() const { return int((m_word >> 17) & 3); }
    int BitrateIndex() const { return int((m_word >> 12) & 15); }
    int SampleRateIndex() const { return int((m_word >> 10) & 3); }
    int Padding() const { return int((m_word >> 9) & 1); }
    int ChannelMode() const { return int((m_word >> 6) & 3); }
    int Emphasis() const { return int(m_word & 3); }
    bool IsMono() const { return ChannelMode() == 3; }

    // Sync 0x7FF, version and layer not reserved, bit rate index neither 0
    // (free format) nor 15, sample rate index not 3, emphasis not 2.
    bool IsValid() const;
    // Hz; 0 for a reserved version or index.
    int SampleRate() const;
    // kbit/s; 0 for index 0, 15 or a reserved version or layer.
    int Bitrate() const;
    // Bytes of the frame this header opens, padding included; 0 when the
    // header gives no length.
    quint32 FrameLength() const;

private:
    quint32 m_word = 0;
};
