/*
 * Prepares many voices on one shared element, one looped sine and one zone record, then renders
 * them all into a single buffer. The constructor has to finish the element's parameters, the
 * encoded sample and the zone before its voice loop, since each voice's setup reads all three. The
 * voices keep pointers to the element and the shared state beside them, so the scene must not be
 * moved once built.
 */
#pragma once

#include "engine/EngineSharedState.h"
#include "engine/KalixElement.h"
#include "helpers/KalixHelpers.h"
#include "engine/KalixVoice.h"
#include "content/ContentBankFormat.h"
#include "tools/bankwriter/ContentBankWriter.h"

#include <cmath>
#include <memory>
#include <vector>

// 96 looped sample voices with the filter on, at 48 kHz: the scene the voice benchmark and the
// instruction-count run share. Voices are driven directly, as the engine's slot walk drives them.
struct VoiceBenchScene
{
    static constexpr int numVoices = 96;
    static constexpr int blockSize = 512;
    static constexpr float rate = 48000.0f;

    // stereoDelta: delta-coded stereo with the four-pole filter; otherwise 16-bit mono with the
    // full mono filter.
    explicit VoiceBenchScene (bool stereoDelta)
    {
        namespace fmt = ContentBankFormat;
        element.setSampleRate (rate);
        element.setParameter (1, 2.05f / 15.9f); // sample element
        element.setParameter (0, 0.0f);
        element.setParameter (103, (stereoDelta ? 1.05f : 2.05f) / 15.9f); // low-pass
        element.setParameter (104, 0.3f);
        element.setParameter (106, 0.6f);
        element.setParameter (126, 0.0f);

        const int channels = stereoDelta ? 2 : 1;
        // One second of 220 Hz, thus 220 whole cycles. The loop of 24000 frames holds exactly 110,
        // so its two ends meet at the same phase.
        const int frames = 48000;
        item = bankwriter::encodeSample (bankwriter::sineWave (frames, channels, 220.0, 48000), channels, 48000,
                                         stereoDelta ? bankwriter::SampleEncoding::delta : bankwriter::SampleEncoding::pcm16, 24000);
        // Zero-filled first, so the fields not written below read as zero.
        zone.assign (fmt::Zone::recordSize, 0);
        fmt::writeU32 (zone.data() + fmt::Zone::rootWord, 60);
        fmt::writeI32 (zone.data() + fmt::Zone::sampleIndex, 1);
        fmt::writeI32 (zone.data() + fmt::Zone::length, frames);
        fmt::writeI32 (zone.data() + fmt::Zone::loopLength, 24000);
        fmt::writeF32 (zone.data() + fmt::Zone::gain, 1.0f);

        voices.reset (new KalixVoice[numVoices]);
        for (int i = 0; i < numVoices; ++i)
        {
            KalixVoice& v = voices[i];
            v.init();
            v.element = &element;
            v.shared = &shared;
            v.state = KalixVoice::gateHeld;
            v.velocityByte = 100;
            v.noteLevel = 1.0f;
            // Keys run from -12 to 12 and start over: voice 0 gets -12, voice 24 gets 12 and voice
            // 25 gets -12 again. Neighbouring voices thus play at different pitches.
            v.key = (float) (i % 25 - 12);
            v.glideTarget = v.key;
            v.keyPitch = v.key * kalix::lnTwelfth;
            v.currentPitch = v.targetPitch = v.keyPitch;
            v.computePeaks();
            v.setupSampleReader (zone.data(), item.data(), 0.0f, rate, 0, element.pn[103], 0);
            v.setupFilterMode (element.pn[103]);
            v.enterPitchStage (KalixVoice::pitchToLevel2);
            v.enterFilterStage (KalixVoice::filterAttack);
            v.enterAmpStage (KalixVoice::ampAttack, false);
            v.modulationVersion = element.modulationVersion;
            v.refreshFromElement();
            v.cutoffBase = element.pv[106];
            v.cutoffEnvelopeAmount = element.pv[110];
            v.setupExtraStages (rate);
        }
    }

    // A false return from renderQuad or renderPair is taken to mean that nothing was rendered,
    // since the same voices are then tried in a smaller group. After a quad, i moves by 3 and the
    // loop adds 1; if every quad is accepted, 96 voices take 24 calls. The bounds keep a group
    // inside the array: at i = 93 a quad would need voice 96, so only a pair or a single voice is
    // tried.
    void renderBlock() noexcept
    {
        // As the engine's slot walk: voices of one element in fours or pairs where they can go together.
        for (int i = 0; i < numVoices; ++i)
            if (i + 3 < numVoices
                && KalixVoice::renderQuad (voices[i], voices[i + 1], voices[i + 2], voices[i + 3], buffer.data(), blockSize))
                i += 3;
            else if (i + 1 < numVoices && KalixVoice::renderPair (voices[i], voices[i + 1], buffer.data(), blockSize))
                ++i;
            else
                voices[i].render (buffer.data(), blockSize);
    }

    EngineSharedState shared;
    KalixElement element { nullptr, nullptr, &shared, 1 };
    std::vector<uint8_t> item, zone;
    std::unique_ptr<KalixVoice[]> voices;
    std::vector<float> buffer = std::vector<float> (2 * blockSize);
};
