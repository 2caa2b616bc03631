// The engine's slot walk renders voices of one element in pairs and fours: the whole instrument's
// output must be the same, to the bit, as with every voice rendered on its own.

#include "SampleEngineSupport.h"

#include <cstring>

namespace
{
struct PairedSampleEngine : public SampleEngine
{
    // A fresh engine over the fixture's content, a filtered sample element on keymap `keymap`, a
    // chord started at different offsets, some notes released (one with a deferred note-off) and
    // re-struck; returns every output sample. drift: a modulation slot whose tick draws random
    // numbers (voices with it render alone), from the start or switched on while notes sound.
    enum class Drift
    {
        none,
        fromStart,
        whileSounding
    };
    std::vector<float> play (bool pairs, int keymap, Drift drift = Drift::none)
    {
        // Note starts and drift slots draw the engine's random numbers, afresh for each engine.
        engine = std::make_unique<Kalix> (&content, 1, 0, nullptr, &host);
        engine->setEffectFactory (&createEffect);
        engine->setParameter (0, EngineGlobal::Volume, 1.0f);
        engine->prepare (rate, blockSize);
        setupSampleElement (0);
        engine->setParameter (1, ElementParameter::pageIndex (KalixElement::sampleType, ElementParameter::SampleWave),
                              ((float) keymap + 0.05f) / 128.9f);              // keymap
        engine->setParameter (1, ElementParameter::FilterMode, 1.05f / 15.9f); // four-pole low-pass
        engine->setParameter (1, ElementParameter::Resonance, 0.6f);
        engine->setParameter (1, ElementParameter::Cutoff, 0.45f);
        engine->setParameter (1, ElementParameter::AmpAttack, 0.2f);
        engine->setParameter (1, ElementParameter::AmpRelease, 0.3f);
        engine->setVoicePairing (pairs);
        contenttest::streamUntilIdle (content);
        const auto driftSlot = [this]
        {
            namespace ep = ElementParameter;
            const auto field = [this] (int f, float v) { engine->setParameter (1, ep::modSlotField (2, f), v); };
            field (ep::ModSlotSource, 1.5f / 71.9f); // a constant one
            field (ep::ModSlotModifier, ((float) ModulationModifier::drift + 0.5f) / 71.9f);
            field (ep::ModSlotParameter, 0.0f);           // the fastest drift: many draws
            field (ep::ModSlotDestination, 3.5f / 15.9f); // cutoff
            field (ep::ModSlotDepth, 0.9f);
        };
        if (drift == Drift::fromStart)
            driftSlot();

        std::vector<float> out;
        const int keys[] = { 48, 52, 55, 59, 62, 67, 71 };
        for (int b = 0; b < 40; ++b)
        {
            if (b == 1)
                for (int k = 0; k < 7; ++k)
                    noteOn (keys[k], 60 + 9 * k, 37 * k);
            if (b == 6 && drift == Drift::whileSounding)
                driftSlot();
            if (b == 12)
            {
                noteOff (52);
                noteOff (62, 200);
            }
            if (b == 20)
                noteOn (52, 90, 101);
            if (b == 30)
                for (int key : keys)
                    noteOff (key);
            block();
            out.insert (out.end(), left.begin(), left.begin() + blockSize);
            out.insert (out.end(), right.begin(), right.begin() + blockSize);
        }
        return out;
    }
};

TEST_F (PairedSampleEngine, PairsSumToTheSameOutputAsOneVoiceAfterTheOther)
{
    for (int keymap : { 0, 1 }) // 16-bit mono, delta-coded stereo
    {
        const auto one = play (false, keymap);
        const auto paired = play (true, keymap);
        ASSERT_EQ (one.size(), paired.size());
        double energy = 0.0;
        for (float x : one)
            energy += (double) x * x;
        EXPECT_GT (energy, 1.0) << keymap; // the chord sounds
        int differing = 0;
        for (size_t i = 0; i < one.size(); ++i)
            differing += std::memcmp (&one[i], &paired[i], sizeof (float)) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0) << "keymap " << keymap;
    }
}

// A slot that draws random numbers in the tick keeps its voices out of pairs, whether the voices
// started with it or it was set up while they sounded: paired, the draws would come in time order
// across the voices and the output would differ.
TEST_F (PairedSampleEngine, VoicesWhoseSlotsDrawRandomNumbersRenderAlone)
{
    for (Drift drift : { Drift::fromStart, Drift::whileSounding })
    {
        const auto one = play (false, 0, drift);
        const auto paired = play (true, 0, drift);
        ASSERT_EQ (one.size(), paired.size());
        EXPECT_NE (one, play (false, 0)) << "the drift slot changes the sound";
        int differing = 0;
        for (size_t i = 0; i < one.size(); ++i)
            differing += std::memcmp (&one[i], &paired[i], sizeof (float)) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0) << (drift == Drift::fromStart ? "from the start" : "while sounding");
    }
}
} // namespace
