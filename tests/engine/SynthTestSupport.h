#pragma once

#include "engine/ElementParameters.h"
#include "engine/EngineSharedState.h"
#include "engine/KalixElement.h"
#include "helpers/KalixHelpers.h"
#include "engine/KalixVoice.h"
#include "content/ContentBankFormat.h"

#include <cmath>
#include <functional>
#include <vector>

// Wavetable items and drawbar sets written byte by byte, and one generator voice over an element
// outside an engine.
namespace synthtest
{
namespace fmt = ContentBankFormat;
using Bytes = std::vector<uint8_t>;

// sample (level, wave, index) for every stored sample; index runs over 2^(11 - level) + 1.
inline Bytes wavetableItem (const std::function<int (int, int, int)>& sample)
{
    Bytes b ((size_t) fmt::Wavetable::itemSize, 0);
    for (int level = 0; level < fmt::Wavetable::numLevels; ++level)
    {
        const int length = fmt::Wavetable::waveLength (level);
        for (int wave = 0; wave < fmt::Wavetable::wavesPerLevel; ++wave)
        {
            uint8_t* p = b.data() + fmt::Wavetable::levelOffset (level) + 2 * (int64_t) length * wave;
            for (int i = 0; i < length; ++i)
                fmt::writeU16 (p + 2 * i, (uint16_t) (int16_t) sample (level, wave, i));
        }
    }
    return b;
}

// A saw in every wave (scaled by the wave index so that the waves differ), band-limited enough
// for these tests: the last sample repeats the first.
inline Bytes sawTable()
{
    return wavetableItem (
        [] (int level, int wave, int i)
        {
            const int length = (1 << (11 - level));
            const int j = i % length;
            return (int) ((2.0 * j / length - 1.0) * (8000 + 100 * wave));
        });
}

// A drawbar set: 12 pitch classes, each a group of wheelSteps time steps of eight wheels starting
// at 16-bit index start (c); sample (pitchClass, wheel, step) gives the stored values.
struct DrawbarSetLayout
{
    int starts[12] {};
    int lengths[12] {};
};

inline Bytes drawbarSet (int wheelSteps, float tuning, const std::function<int (int, int, int)>& sample,
                         DrawbarSetLayout* layoutOut = nullptr)
{
    const int header = fmt::DrawbarSet::headerBytes / 2;
    const int group = 8 * wheelSteps + 32; // room past the group's end for the reads beyond it
    Bytes b ((size_t) 2 * (header + 12 * group), 0);
    fmt::writeF32 (b.data() + 4 * fmt::DrawbarSet::tuningWord, tuning);
    DrawbarSetLayout layout;
    for (int c = 0; c < 12; ++c)
    {
        const int start = header + c * group;
        layout.starts[c] = start;
        layout.lengths[c] = 8 * wheelSteps;
        fmt::writeI32 (b.data() + 4 * (fmt::DrawbarSet::startWord + c), start);
        fmt::writeI32 (b.data() + 4 * (fmt::DrawbarSet::lengthWord + c), 8 * wheelSteps);
        for (int step = 0; step < wheelSteps + 4; ++step)
            for (int wheel = 0; wheel < 8; ++wheel)
                fmt::writeU16 (b.data() + 2 * (start + 8 * step + wheel), (uint16_t) (int16_t) sample (c, wheel, step % wheelSteps));
    }
    if (layoutOut != nullptr)
        *layoutOut = layout;
    return b;
}

inline float typeValue (int type) { return ((float) type + 0.05f) / 15.9f; }
using ElementParameter::pageIndex;

// One generator element at 48 kHz and one voice over it, started as the engine's voice start
// would (without modulation slots and tunings).
struct SynthRig
{
    EngineSharedState shared;
    KalixElement element { nullptr, nullptr, &shared, 1 };
    KalixVoice voice;
    std::vector<float> buffer = std::vector<float> (2 * 8192);
    float rate = 48000.0f;

    explicit SynthRig (int type, float sampleRate = 48000.0f) : rate (sampleRate)
    {
        element.setSampleRate (sampleRate);
        element.setParameter (ElementParameter::ElementType, typeValue (type));
        element.setParameter (ElementParameter::Mute, 0.0f);
        element.setParameter (ElementParameter::FilterMode, 0.0f); // filter off
        element.setParameter (ElementParameter::AmpAttack, 0.0f);  // instant
        voice.init();
    }

    void page (int slot, float v) { element.setParameter (pageIndex (element.type, slot), v); }

    // Starts the voice on a key; generator receives the voice after the common set-up.
    void start (int keyNumber, const std::function<void (KalixVoice&)>& generator, int velocity = 127)
    {
        KalixVoice& v = voice;
        v.init();
        v.element = &element;
        v.shared = &shared;
        v.state = KalixVoice::gateHeld;
        v.velocityByte = velocity;
        v.velocity = (float) (velocity - 1) * 0.015873f - 1.0f;
        v.noteLevel = 1.0f;
        v.levelFactor = 1.0f;
        v.key = (float) (keyNumber - 60);
        v.glideTarget = v.key;
        v.keyPitch = v.key * kalix::lnTwelfth;
        v.currentPitch = v.targetPitch = v.keyPitch * element.pv[73];
        v.baseLogRate = element.basePitch;
        v.computePeaks();
        v.setupFilterMode (element.pn[ElementParameter::FilterMode]);
        v.pitchLevel = element.pv[89];
        v.enterPitchStage (KalixVoice::pitchToLevel2);
        v.enterFilterStage (KalixVoice::filterAttack);
        v.ampLevel = 0.0f;
        v.enterAmpStage (KalixVoice::ampAttack, false);
        v.modulationVersion = element.modulationVersion;
        v.refreshFromElement();
        v.renderCode = element.type;
        generator (v);
        v.refreshFromElement();
        v.cutoffBase = element.pv[106] + v.cutoffOffset;
        v.cutoffEnvelopeAmount = element.pv[110];
        v.setupExtraStages (rate);
    }

    const std::vector<float>& render (int n)
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        voice.render (buffer.data(), n);
        return buffer;
    }

    // Left channel of n rendered samples.
    std::vector<float> renderLeft (int n)
    {
        render (n);
        std::vector<float> out ((size_t) n);
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = buffer[(size_t) (2 * i)];
        return out;
    }
};

// Magnitude of one frequency in a signal (a single DFT bin, Hann-windowed).
inline double toneLevel (const std::vector<float>& x, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) n);
        const double a = 2.0 * M_PI * frequency * (double) i / sampleRate;
        re += x[i] * w * std::cos (a);
        im -= x[i] * w * std::sin (a);
    }
    return std::sqrt (re * re + im * im) / (double) n;
}

inline bool allFinite (const std::vector<float>& x)
{
    for (float f : x)
        if (! std::isfinite (f))
            return false;
    return true;
}

inline double rms (const std::vector<float>& x, size_t from = 0)
{
    double s = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        s += (double) x[i] * x[i];
    return x.size() > from ? std::sqrt (s / (double) (x.size() - from)) : 0.0;
}
} // namespace synthtest
