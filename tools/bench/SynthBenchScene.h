/*
 * Builds one voice of a chosen generator kind on synthetic content and renders it block by block.
 * The constructor sets the element's parameters, fills the content item for the kinds that need
 * one, writes the voice's note state by hand in place of a note-on, and then runs the voice's own
 * setup; after that renderBlock can be called any number of times. The voice and the element hold
 * pointers to other members of the same object, so a scene has to stay where it was constructed: a
 * copy would still point into the original.
 */
#pragma once

#include "engine/EngineSharedState.h"
#include "engine/KalixElement.h"
#include "helpers/KalixHelpers.h"
#include "engine/KalixVoice.h"
#include "content/ContentBankFormat.h"

#include <cmath>
#include <vector>

// One generator voice at 48 kHz with the filter on: the scene the generator benchmark and its
// instruction-count run share. The voice is driven directly, as the engine's slot walk drives it.
struct SynthBenchScene
{
    static constexpr int blockSize = 512;
    static constexpr float rate = 48000.0f;

    enum Kind
    {
        drawbar,          // code 1, seven drawbars out
        fm,               // code 4
        wave,             // code 32, one oscillator
        multiWave,        // code 33, nine oscillators
        analog,           // code 5, super-saw
        analogLadder,     // code -2
        analogDual,       // code -3
        analogDualLadder, // code -4
        numKinds
    };

    // The table follows the order of Kind, so a new kind needs its name at the same position. A
    // kind out of range gives an empty string.
    static const char* name (int kind)
    {
        static const char* const names[] = { "drawbar",           "fm", "wave1", "wave9", "analog", "analog_ladder", "analog_dual",
                                             "analog_dual_ladder" };
        return kind >= 0 && kind < numKinds ? names[kind] : "";
    }

    explicit SynthBenchScene (int kind)
    {
        namespace fmt = ContentBankFormat;
        const int type = kind == drawbar                       ? KalixElement::drawbarType
                         : kind == fm                          ? KalixElement::fmType
                         : (kind == wave || kind == multiWave) ? KalixElement::wavetableType
                                                               : KalixElement::analogType;
        element.setSampleRate (rate);
        // Whole-number choices are passed as fractions of 15.9. The extra 0.05 puts the value just
        // above the whole number, so rounding in the division cannot drop it to the one below:
        // mode 2 further down becomes 2.05 / 15.9, about 0.129, and times 15.9 is 2.05 again.
        element.setParameter (1, ((float) type + 0.05f) / 15.9f);
        element.setParameter (0, 0.0f);
        const int mode = (kind == analogLadder || kind == analogDualLadder) ? 2 : 1; // four-pole, or the ladder
        element.setParameter (103, ((float) mode + 0.05f) / 15.9f);
        element.setParameter (104, 0.3f);
        element.setParameter (106, 0.6f);
        element.setParameter (126, 0.0f);
        // Each generator type has its own page of 32 parameters from 256 on: slot 17 of a type
        // numbered 2 would be 256 + 64 + 17 = 337.
        auto page = [this, type] (int slot, float v) { element.setParameter (256 + 32 * type + slot, v); };

        switch (kind)
        {
            case drawbar:
            {
                // Twelve pitch classes of 256 time steps of eight sine wheels.
                const int steps = 256, header = fmt::DrawbarSet::headerBytes / 2, group = 8 * steps + 32;
                // Sizes here count 16-bit words, hence the factor 2 for bytes. A group is 8 * 256
                // + 32 = 2080 words, and the 32 hold the four extra time steps written below.
                item.assign ((size_t) 2 * (header + 12 * group), 0);
                for (int c = 0; c < 12; ++c)
                {
                    const int start = header + c * group;
                    fmt::writeI32 (item.data() + 4 * (fmt::DrawbarSet::startWord + c), start);
                    fmt::writeI32 (item.data() + 4 * (fmt::DrawbarSet::lengthWord + c), 8 * steps);
                    // Steps 256 to 259 repeat steps 0 to 3 through s % steps, so a read running
                    // just past the end continues the cycle. The stored length leaves them out.
                    // Wheels 0 to 3 make 1, 2, 4 and 8 cycles, and wheels 4 to 7 repeat them.
                    for (int s = 0; s < steps + 4; ++s)
                        for (int w = 0; w < 8; ++w)
                            fmt::writeU16 (item.data() + 2 * (start + 8 * s + w),
                                           (uint16_t) (int16_t) (9000.0 * std::sin (2.0 * M_PI * (s % steps) * (1 << (w % 4)) / steps)));
                }
                for (int slot = 25; slot <= 33; ++slot)
                    page (slot, slot % 2 == 0 ? 1.0f : 0.5f);
                page (34, 0.3f);
                break;
            }
            case fm:
                page (17, 0.1f);
                page (19, 0.3f);
                page (20, 0.5f);
                page (28, 0.4f);
                break;
            case wave:
            case multiWave:
                item.assign ((size_t) fmt::Wavetable::itemSize, 0);
                for (int level = 0; level < fmt::Wavetable::numLevels; ++level)
                {
                    // One less than the stored length, because the last sample repeats the first:
                    // i = length is a full turn of the sine. Each wave therefore takes length + 1
                    // samples, which is also the stride between waves.
                    const int length = fmt::Wavetable::waveLength (level) - 1;
                    for (int w = 0; w < fmt::Wavetable::wavesPerLevel; ++w)
                        for (int i = 0; i <= length; ++i)
                            fmt::writeU16 (item.data() + fmt::Wavetable::levelOffset (level) + 2 * ((int64_t) w * (length + 1) + i),
                                           (uint16_t) (int16_t) (9000.0 * std::sin (2.0 * M_PI * i / length)));
                }
                page (22, 0.5f);
                page (23, 0.5f);
                page (29, 0.2f);
                page (30, kind == wave ? 0.0f : 1.0f);
                page (31, 0.5f);
                page (32, 0.5f);
                break;
            default:
                page (17, (kind == analogLadder || kind == analogDualLadder) ? 1.0f : 0.0f);
                // Aims at the middle of a step: times 7.9 this is 5.5, halfway between 5 and 6.
                page (19, 5.5f / 7.9f); // super-saw
                page (21, 0.8f);
                page (22, 0.5f);
                page (23, 0.5f);
                page (29, 0.5f);
                page (30, 0.3f);
                page (33, (kind == analogDual || kind == analogDualLadder) ? 0.6f : 0.0f);
                page (27, 2.5f / 7.9f);
                break;
        }

        KalixVoice& v = voice;
        v.init();
        v.element = &element;
        v.shared = &shared;
        v.state = KalixVoice::gateHeld;
        v.velocityByte = 100;
        // The same velocity as the byte 100, on a scale from -1 to 1: (100 - 1) * 0.015873 - 1 is
        // about 0.571, while 1 gives -1 and 127 gives almost 1.
        v.velocity = 99.0f * 0.015873f - 1.0f;
        v.noteLevel = 1.0f;
        v.levelFactor = 1.0f;
        v.key = -3.0f;
        // Target and current values are equal here and in the pitches below, so no glide is under
        // way while the voice is timed.
        v.glideTarget = v.key;
        v.keyPitch = v.key * kalix::lnTwelfth;
        v.currentPitch = v.targetPitch = v.keyPitch;
        v.baseLogRate = element.basePitch;
        v.computePeaks();
        v.setupFilterMode (element.pn[103]);
        v.enterPitchStage (KalixVoice::pitchToLevel2);
        v.enterFilterStage (KalixVoice::filterAttack);
        v.enterAmpStage (KalixVoice::ampAttack, false);
        v.modulationVersion = element.modulationVersion;
        v.refreshFromElement();
        // Chosen by type, not kind: the four analog kinds share one setup and differ only in the
        // parameters set above.
        switch (type)
        {
            case KalixElement::drawbarType: v.setupDrawbar (item.data(), &v, 1, 0.0f); break;
            case KalixElement::fmType: v.setupFm(); break;
            case KalixElement::wavetableType: v.setupWavetable (item.data()); break;
            default: v.setupAnalog (nullptr); break;
        }
        v.refreshFromElement();
        v.cutoffBase = element.pv[106];
        v.cutoffEnvelopeAmount = element.pv[110];
        v.setupExtraStages (rate);
    }

    void renderBlock() noexcept { voice.render (buffer.data(), blockSize); }

    // Declared before element, whose initialiser takes its address.
    EngineSharedState shared;
    KalixElement element { nullptr, nullptr, &shared, 1 };
    std::vector<uint8_t> item;
    KalixVoice voice;
    std::vector<float> buffer = std::vector<float> (2 * blockSize);
};
