#pragma once

// Checks on rendered plug-in audio shared by the hosting tests.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace audiochecks
{
// A note-on at the start and its note-off after `seconds`.
inline juce::MidiMessageSequence oneNote (int note, double seconds, int velocity = 127)
{
    juce::MidiMessageSequence s;
    s.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0.0);
    s.addEvent (juce::MidiMessage::noteOff (1, note), seconds);
    s.updateMatchedPairs();
    return s;
}

struct Analysis
{
    float peak = 0.0f;
    int nonFinite = 0, denormals = 0;
};

inline Analysis analyse (const juce::AudioBuffer<float>& audio)
{
    Analysis a;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto s = audio.getSample (c, i);
            if (! std::isfinite (s))
                ++a.nonFinite;
            else if (std::fpclassify (s) == FP_SUBNORMAL)
                ++a.denormals;
            else
                a.peak = std::max (a.peak, std::abs (s));
        }
    return a;
}

// The fundamental by autocorrelation of channel 0 over [from, to) seconds: the first lag whose
// normalised correlation comes within 10 % of the best one, refined by a parabola. Picking
// the first near-best lag, not the best, keeps it from landing on an octave below.
inline double fundamental (const juce::AudioBuffer<float>& audio, double rate, double from, double to)
{
    const int start = (int) (from * rate), end = std::min (audio.getNumSamples(), (int) (to * rate));
    const float* x = audio.getReadPointer (0);
    const int minLag = (int) (rate / 1500.0), maxLag = (int) (rate / 40.0);
    const int n = end - start - maxLag;
    if (n <= 0)
        return 0.0;
    std::vector<double> r ((size_t) maxLag + 2, 0.0);
    double energy = 0.0;
    for (int i = start; i < start + n; ++i)
        energy += (double) x[i] * x[i];
    if (energy <= 0.0)
        return 0.0;
    double best = -1.0;
    for (int lag = minLag; lag <= maxLag + 1; ++lag)
    {
        double s = 0.0;
        for (int i = start; i < start + n; ++i)
            s += (double) x[i] * x[i + lag];
        r[(size_t) lag] = s / energy;
        best = std::max (best, r[(size_t) lag]);
    }
    for (int lag = minLag + 1; lag <= maxLag; ++lag)
        if (r[(size_t) lag] >= 0.9 * best && r[(size_t) lag] >= r[(size_t) lag - 1] && r[(size_t) lag] >= r[(size_t) lag + 1])
        {
            const double a = r[(size_t) lag - 1], b = r[(size_t) lag], c = r[(size_t) lag + 1];
            const double denom = a - 2.0 * b + c;
            const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
            return rate / (lag + shift);
        }
    return 0.0;
}

// Equal temperament, A4 = 440 Hz.
inline double noteFrequency (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
} // namespace audiochecks
