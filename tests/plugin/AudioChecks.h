#pragma once

// Checks on rendered plug-in audio shared by the hosting tests.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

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
} // namespace audiochecks
