#pragma once

#include "engine/KZH.h"
#include "engine/Modulation.h"
#include "content/KalixContentBank.h"

#include <atomic>
#include <cstdint>

class Kalix;
class KalixContent;
class KFX;
struct EngineSharedState;

// Builds an effect (or writes its name); the elements call the insert-effect factory through it.
using EffectFactoryFunction = KFX* (*) (unsigned index, char* nameOut, int ownerModel);

// One layer of a patch or one effect slot of the engine. Every element carries 256 normalised
// parameters; setParameter stores the raw value first and derives everything else from it, so
// re-applying the stored values rebuilds the element's state (after construction, a sample-rate
// change, or a type change for the page slots 17-48).
class KalixElement : public KZH
{
public:
    enum Type
    {
        effectType = 0,
        drawbarType = 1,
        sampleType = 2,
        wavetableType = 3,
        fmType = 4,
        analogType = 5,
        modelType = 6
    };

    static constexpr int numParameters = 256; // the names are in ElementParameters.h
    static constexpr int numModulationSlots = 10;

    KalixElement (KalixContent* content, Kalix* engine, EngineSharedState* shared, int busLimit);
    ~KalixElement() override;

    void requestContentUnload (int) override {}

    // Indices 0-255, and 257 and above (folded onto the current type's page slots 17-48).
    void setParameter (int index, float value);
    float getStoredParameter (int slot) const noexcept;

    void setSampleRate (float fs);
    void setMaxVoices (float x) noexcept;
    void setMonoModeOverride (int mode);
    void setModel (int engineModel) noexcept { model = engineModel; }

    // The note filter: 0 when the element does not play the note, else its weight.
    int acceptsNote (int key, int velocity, int flags, bool ignoreVelocityWeight);
    bool findSampleZone (int key, int velocity);
    bool prepareWaveItem() noexcept;
    int remapVelocity (int velocity);

    // selector < 0: knob modulation by the mask -selector; selector >= 0: engine knob mixing.
    float applyKnobModulation (int selector, float x) const noexcept;
    // x through the knob modulation of parameter slot s: this element's, then its companions'.
    float applyKnobModulations (int s, float x) const noexcept
    {
        auto through = [s] (const KalixElement* e, float v)
        { return e != nullptr && e->modulationBytes[s] != 0 ? e->applyKnobModulation (-(int) e->modulationBytes[s], v) : v; };
        return through (companion2, through (companion1, through (this, x)));
    }
    ContentDataHandle selectContentItem (int itemType, int newSelection, int oldSelection);
    void setupModulationSlot (int slot);

    void setEffectFactory (EffectFactoryFunction factory) noexcept { effectFactory = factory; }

    // Folds an external index onto a slot 0-255; -1 for indices that are not parameters.
    static int foldIndex (int index) noexcept;

    // Names and display texts (KalixElementTexts.cpp). out must hold 64 characters. Some indices
    // write nothing (237-256, effect slots without an effect): the buffer keeps what it held.
    void getParameterName (int index, char* out) const;
    // value -1 shows the stored value; modulated applies the knob modulation setParameter applies.
    void getParameterText (int index, char* out, float value, bool modulated) const;
    // The text of knob destination 0 or 1 of knob 1 (knobParameter 14) or knob 2 (any other).
    void getKnobTargetText (int knobParameter, int destination, char* out, float value) const;

    // Rate block
    float sampleRate = 44100.0f, inverseRate = 1.0f / 44100.0f, tickSeconds = 32.0f / 44100.0f;
    float ticksPerSecond = 44100.0f * 0.03125f, basePitch = 0.0f;

    float params[numParameters] {};
    int32_t noteFlag = 0;
    int32_t muted = 0, muteSetting = 0;
    int32_t type = 0, receiveKnobMix = 0, knobSource1 = 0, knobSource2 = 0, ecoVariant = 0;

    // Derived values of the common parameters: pv[N] for float-valued, pn[N] for integer-valued
    // and switch parameters (the voices read them by parameter number).
    float pv[numParameters] {};
    int32_t pn[numParameters] {};
    float knob1Value = 0.0f, knob2Value = 0.0f;
    int32_t modulationVersion = 0;

    // Second values some parameters derive.
    float unisonSpacing = 0.0f;
    uint8_t glideSwitch = 0, legatoRetrigByte = 0, glitchSpike = 0, glitchSpikeOff = 1;
    int32_t glideTypeSteps = 0, velToTimeSteps = 0, velToDepthSteps = 0;
    float glideTime = 0.0f, velToTime = 0.0f, attackBend = 0.0f, releaseBend = 0.0f;
    float attackBendDepth = 0.0f, releaseBendDepth = 0.0f, velToDepth = 0.0f, bendTimeShort = 0.0f;
    float lfoFreeRate = 0.0f, lfoSyncRate = 0.0f;
    int32_t octaveSemitones = 0, semitones = 0;
    float fineSemitones = 0.0f, pitchOffset = 0.0f;
    float keyRange[3] {}, velocityRange[3] {};
    float outputLevel = 1.0f; // 2v² × expression gain
    float level = 1.0f;       // 2v²

    // Voice clip and equaliser (222-236).
    uint8_t clipOn = 0, eq1On = 0, eq2On = 0;
    float clipDrive = 0.0f, clipSymmetry = 0.0f, clipKnee = 0.0f;
    int32_t clipMode = 0;
    float eqFrequency[2] {}, eqGain[2] {}, eqQ[2] {}, eqMasterGain[2] {};

    struct ModulationSlot
    {
        int32_t source = 0, modifier = 0;
        float parameter = 0.0f;
        int32_t destination = 0;
        float depth = 0.0f;
        float a = 0.0f, b = 0.0f, c = 0.0f;
        int32_t operation = 0;
    };
    ModulationSlot modulationSlots[numModulationSlots];
    int32_t activeModulationSlots = 0;
    int32_t modulationStamp = 0; // upper 24 bits count set-ups, low byte the last slot

    int32_t maxVoices = 48, busLimit = 1;
    int16_t velocityWeights[128] {}, keyWeights[128] {};
    ZoneGainShape velocityWeightsShape, keyWeightsShape; // what the weights were built from
    int32_t noteCounter = 0;
    float lastGlidePitch = 0.0f; // the pitch offset a gliding next note starts from (voices write it)
    char name[32] {};
    const uint8_t* currentZone = nullptr;
    const void* currentItemData = nullptr;
    int32_t drumZone = 0;

    EngineSharedState* shared = nullptr;
    // Swapped by whichever thread sets the effect type while the audio thread may be running
    // it: a render pass sees the old effect, none, or the fully configured new one.
    std::atomic<KFX*> effect { nullptr };
    int32_t effectIndex = 128;
    float rate100 = 100.0f / 44100.0f;
    Kalix* engine = nullptr;
    KalixContent* content = nullptr;
    KalixElement* owner = nullptr;
    KalixElement* companion1 = nullptr;
    KalixElement* companion2 = nullptr;

    int32_t sampleSelection = 128;
    ContentDataHandle sampleItem = nullptr;
    int32_t waveSelection = 128;
    ContentDataHandle waveItem = nullptr;
    int32_t waveItemType = 0; // the item type waveItem was loaded as (3 wavetable, 5 drawbar set)
    int32_t sampleItemType = 2;

    uint8_t modulationBytes[numParameters] {};
    int32_t knobDestinations[4] {};
    int32_t knobModes[2] {};
    int32_t monoModeOverride = 0;
    int32_t model = 0;
    uint8_t selectionLocked = 0;

    // Effect page (type 0)
    int32_t outputMode = 0, outputBus = 0;
    float sendGain[4] {};

    // Drawbar page (type 1): levels in the order 16', 8', 4', 2', 1', 5 1/3', 2 2/3', 1 1/3', 1 3/5'.
    int32_t percTrigger = 0, percussion = 0;
    float percLevel = 4000.0f, percDecay = 0.0f, percHarmonic = 0.0f;
    int32_t drawbarLevels[9] {};
    float keyClick = 0.0f, offClick = 0.0f;
    int32_t clickLength = 0;

    // Sample page (type 2): p337 .. p356 by external index.
    int32_t sampleMode = 0, forceMono = 0, waveToFormant = 0, formantOffset = 0;
    float sampleVelocity = 0.0f, sampleRandom = 0.0f, legMaxUp = 1.0f, legMaxDown = 1.0f;
    float legToStart = 0.0f, legToAttack = 0.0f, legToFilterAttack = 0.0f;
    int32_t velOffset = 0;
    float velScale = 0.0f, velRandom = 0.0f, stereoWidth = 0.0f;

    // Wavetable page (type 3) and the analog values it shares (slots 22, 23, 28, 29, 36).
    int32_t waveMask = 1, waveSync = 0, waveSemitones = 0, osc3Wave = 0, oscCount = 1, voicing = 0;
    float waveFine = 0.0f, waveRatio = 1.0f, osc3Mix = 1.0e-8f;
    int16_t waveAliasing = 0;
    float spread = 0.0f, detune = 0.0f, focus = 0.0f, randomPhase = 0.0f;

    // FM page (type 4): two operators.
    float fmRatio[2] {}, fmFine[2] {}, fmDepth[2] {}, fmVelSens[2] {}, fmLoScale[2] {};
    float fmBreakpoint[2] {}, fmHiScale[2] {};
    float fmThruMix = 0.0f, fmKeytrack = 0.0f, fmEnvRate = 0.0f, fmEnvLevel = 0.0f, fmCarrier = -1.0f;

    // Analog page (type 5).
    int32_t analogFilter = 0, osc1Wave = 0, osc2Wave = 0, osc2Semitones = 0;
    float osc1Phase = 1.0f, highpass = 0.0f, osc1Mix = 0.0f, minPulseWidth = 0.0f;
    float osc2Fine = 0.0f, osc2Ratio = 1.0f, subOsc = 0.0f, noise = 0.0f, osc3FilterMod = 0.0f;
    float osc2Mix = 0.0f;

private:
    void applyCommon (int s, float v, float raw);
    void applySetup (int s, float v);
    void applyVoiceSetting (int s, float v);
    void applyPitch (int s, float v, float raw);
    void applyModulators (int s, float v);
    void applyFilter (int s, float v);
    void applyAmplifier (int s, float v);
    void applyPage (int s, float v, float raw);
    void applyEffectPage (int s, float v);
    void applyDrawbarPage (int s, float v);
    void applySamplePage (int s, float v, float raw);
    int rangedSampleIndex (int index) const noexcept;
    void applyFmPage (int s, float v);
    bool applyWavetablePage (int s, float v);
    bool applyAnalogPage (int s, float v);
    void applyOscillatorSlot (int s, float v);
    void applyModulationSlotField (int s, float v);
    void applyVoiceClip (int s, float v);
    // Display texts by kind of parameter (KalixElementTexts.cpp); s is a slot 0-255.
    void writePageText (int s, char* out, float v) const;
    void writeEffectPageText (int s, char* out, float v) const;
    void writeDrawbarPageText (int s, char* out, float v) const;
    void writeSamplePageText (int s, char* out, float v) const;
    void writeWavetablePageText (int s, char* out, float v) const;
    void writeFmPageText (int s, char* out, float v) const;
    void writeAnalogPageText (int s, char* out, float v) const;
    void writeModulationSlotText (int s, char* out, float v) const;
    void writeSetupText (int s, char* out, float v) const;
    void writeBipolarText (char* out, float v) const;
    void writeVoiceText (int s, char* out, float v) const;
    void writePitchText (int s, char* out, float v) const;
    void writeToneText (int s, char* out, float v) const;
    void writeWaveText (char* out, float v) const;
    void writeVoiceClipText (int s, char* out, float v) const;
    void replaceEffect (float v);
    void reapply (int n) { setParameter (n, params[n]); }
    void reapplyKnobDestinations (int knob);
    void updatePitchOffset() noexcept;
    void updateWaveRatio() noexcept;
    void updateOsc2Ratio() noexcept;
    void changeWaveSelection (int newSelection, int itemType);
    void changeSampleSelection (int newSelection);
    float knobValueFor (int mode, float v) const noexcept;
    float mix (int k, float x) const noexcept { return applyKnobModulation (k, x); }
    float timeCoefficient (float t) const noexcept;
    float ticks (float x) const noexcept;

    EffectFactoryFunction effectFactory;

    KalixElement (const KalixElement&) = delete;
    KalixElement& operator= (const KalixElement&) = delete;
};
