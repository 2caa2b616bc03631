#pragma once

#include "engine/ElementParameters.h"
#include "effects/EffectFactory.h"
#include "effects/KFX.h"
#include "engine/Kalix.h"
#include "engine/KalixEngineHost.h"
#include "engine/VoiceManageable.h"
#include "content/KalixContent.h"

#include <memory>
#include <vector>

// The effect page slot that holds position `position` of an effect element's effect.
constexpr int effectSlot (int position) { return ElementParameter::EffectPageParameterFirst + position; }

// The parameter and depth fields of modulation slot `slot` (0-9).
constexpr int modParameter (int slot) { return ElementParameter::modSlotField (slot, ElementParameter::ModSlotParameter); }
constexpr int modDepth (int slot) { return ElementParameter::modSlotField (slot, ElementParameter::ModSlotDepth); }

// Its name; its positions have by-kind names and texts.
inline const KFX::Names constantNames { "Constant", {} };

// An effect that writes 1.0 into every sample it sees and records the segment lengths.

class ConstantEffect : public KFX
{
public:
    static inline int destroyed = 0;
    static inline int built = 0;

    ConstantEffect()
    {
        ++built;
        names = &constantNames;
    }
    ~ConstantEffect() override { ++destroyed; }

    void process (float* samples, int frames, double beat, char* inputSilent) override
    {
        if (numCalls < 64)
        {
            frameCounts[numCalls] = frames;
            beats[numCalls] = beat;
        }
        ++numCalls;
        for (int i = 0; i < 2 * frames; ++i)
            samples[i] = outputValue;
        if (clearsSilence)
            *inputSilent = 0;
    }
    void setTempo (float bpm, float) override
    {
        lastTempo = bpm;
        ++tempoCalls;
    }
    void setSampleRate (float rate) override
    {
        sampleRate = rate;
        ++rateCalls;
    }
    void setParameter (int index, float value) override
    {
        KFX::setParameter (index, value);
        ++parameterCalls;
    }

    float outputValue = 1.0f;
    bool clearsSilence = true;
    int numCalls = 0;
    int frameCounts[64] {};
    double beats[64] {};
    float lastTempo = 0.0f;
    int tempoCalls = 0, rateCalls = 0, parameterCalls = 0;
};

// Index 0 builds the constant effect; everything else goes to the real factory.
inline KFX* testEffectFactory (unsigned index, char* nameOut, int ownerModel)
{
    if (index == 0 && nameOut == nullptr)
    {
        auto* fx = new ConstantEffect();
        fx->ownerModel = ownerModel;
        return fx;
    }
    return createEffect (index, nameOut, ownerModel);
}

class TestHost : public KalixEngineHost, public VoiceManageable, public VoiceManageableListener
{
public:
    TestHost() : VoiceManageable (33) {}
    int getBendRangeUp() const override { return 2; }
    int getBendRangeDown() const override { return 2; }
    bool isBendRangeOverridden() const override { return false; }
    VoiceManageable* getVoiceBudget() override { return this; }

    bool mayStartVoice (VoiceManageable*, int) override { return true; }
    void voiceStarted (VoiceManageable*, int) override {}
    void voiceEnded (VoiceManageable*, int) override {}
    void allVoicesEnded (VoiceManageable*) override { ++allEnded; }
    void voiceManageableGoingAway (VoiceManageable*) override {}

    int allEnded = 0;
};

// A prepared engine over an (unopened) archive that supplies the buses.
struct EngineFixture
{
    static constexpr int blockSize = 512;

    explicit EngineFixture (float fs = 48000.0f)
    {
        content.prepareBuses (fs, blockSize);
        engine = std::make_unique<Kalix> (&content, 1, 0, nullptr, &host);
        engine->setEffectFactory (&testEffectFactory);
        engine->prepare (fs, blockSize);
        outputs[0] = left.data();
        outputs[1] = right.data();
    }

    // Puts the constant effect on element e (0-based), unmuted, and returns it.
    ConstantEffect* installConstantEffect (int e)
    {
        engine->setParameter (e + 1, ElementParameter::EffectSelect, 0.0f); // effect index 0
        engine->setParameter (e + 1, ElementParameter::Mute, 0.0f);         // unmute
        return dynamic_cast<ConstantEffect*> (engine->getElement (e)->effect.load());
    }

    void renderBlock (int n = blockSize)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        engine->render (outputs, n, 0.0);
    }

    TestHost host;
    KalixContent content;
    std::unique_ptr<Kalix> engine;
    std::vector<float> left = std::vector<float> (4096), right = std::vector<float> (4096);
    float* outputs[2] {};
};
