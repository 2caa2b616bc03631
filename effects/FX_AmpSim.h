/*
 * Holds the state of two amplifier effects that are driven through KFX's virtual calls:
 * setParameter and setSampleRate configure them, and process handles a block of samples. In both
 * classes the memory of one channel sits in a Channel struct, which runChannel takes by reference
 * together with a line buffer and one input sample, returning one sample. Coefficients and the
 * feedback line exist once per effect, so both channels share them. The second class also keeps
 * current and target values for its ramped settings.
 */
#pragma once

#include "effects/KFX.h"

#include <vector>

// Two guitar-amplifier models: a compact amp whose feedback loop is tuned to the played note,
// and a fuller amp with tube stages, tone stack, power stage, EQ and eleven cabinets.

enum AmpSimulatorParameter
{
    // The numbering skips 1. Values are written out, so adding a name leaves the other indexes
    // alone.
    ampSimulatorMix = 0,
    ampSimulatorModel = 2,
    ampSimulatorDrive = 3,
    ampSimulatorFeedback = 4,
    ampSimulatorTreble = 5,
    ampSimulatorMode = 6,
};

class KFX_AmpSim final : public KFX
{
public:
    KFX_AmpSim() noexcept;

    void setSampleRate (float rate) override;
    // Keeps the pointer, not the value behind it, so that float must stay alive for as long as
    // this effect may read it.
    void setModulationSource (const float* source) override { pitchSource = source; }
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    int getModel() const noexcept { return model; }
    int getReadDelay() const noexcept { return readDelay; }
    float getFeedbackDamping() const noexcept { return feedbackDamping; }
    float getTreble() const noexcept { return treble; }

private:
    struct Channel
    {
        float band = 0.0f, low = 0.0f, band2 = 0.0f, low2 = 0.0f, previousY = 0.0f, band3 = 0.0f, low3 = 0.0f;
    };
    // The parameter comb hides the member of the same name: inside the body it is the buffer
    // passed in, not the array of two.
    float runChannel (Channel& c, float* comb, float x) noexcept;

    const float* pitchSource = nullptr;
    float lastPitch = -10.0f;
    float mix = 0.5f, drive = 1.0f, feedback = 0.0f, treble = 0.0f;
    bool stereo = false;
    int model = 0;
    float filter3 = 0.5f, damping2 = 0.8f, preDamping = 1.0f, f1 = 0.0f, f2 = 0.0f, tap1Gain = 0.0f, tap2Gain = 0.0f;
    int tap1 = 0, tap2 = 0;

    Channel channel[2];
    std::vector<float> comb[2];
    // One length and one write index serve both comb buffers, so the two vectors must have the
    // same size. They start empty and cannot be indexed before they are sized.
    int combLength = 0, combWrite = 0;
    std::vector<float> feedbackLine; // ring of feedbackLength samples plus one guard
    int feedbackLength = 0, feedbackWrite = 0, readDelay = 1;
    float fraction = 0.0f, smoother = 0.0f, smootherCoefficient = 0.0f, feedbackDamping = 0.0f;
    int combTap1 = 0, combTap2 = 0;
};

enum AmpCabParameter
{
    ampCabDrive = 0,
    ampCabSoftClip = 1,
    ampCabTopBoost = 2,
    ampCabBias = 3,
    ampCabFeedback = 4,
    ampCabBass = 5,
    ampCabMid = 6,
    ampCabMidFrequency = 7,
    ampCabTreble = 8,
    ampCabOutput = 9,
    ampCabCabinet = 10,
    ampCabStereo = 11,
};

class KFX_Y7AmpSim final : public KFX
{
public:
    KFX_Y7AmpSim() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    int getCabinet() const noexcept { return cabinet; }
    int getTap1() const noexcept { return tap1; }
    int getTap2() const noexcept { return tap2; }
    float getPresenceCoefficient() const noexcept { return presenceCoefficient; }
    // Returns the target, so a new setting shows at once, even while the ramped value is still on
    // its way.
    float getPreampDrive() const noexcept { return preampDriveTarget; }
    float getPowerGain() const noexcept { return powerGainTarget; }
    bool getClip() const noexcept { return clip; }
    float getFade() const noexcept { return fade; }

private:
    struct Channel
    {
        float e1 = 0.0f, p1 = 0.0f, e2 = 0.0f, p2 = 0.0f, toneBand = 0.0f, toneLow = 0.0f, dc = 0.0f;
        float bassLow = 0.0f, midBand = 0.0f, midLow = 0.0f, trebleBand = 0.0f, trebleLow = 0.0f;
        float bBand = 0.0f, bLow = 0.0f, presenceBand = 0.0f, presenceLow = 0.0f, previousV = 0.0f;
        float aBand = 0.0f, aLow = 0.0f;
    };
    void updateAmp() noexcept;
    void updateOutput() noexcept;
    void applyCabinet() noexcept;
    // cab, topBoost, powerGain and powerCurve hide members of the same name, so the body works on
    // what the caller passes; reaching those members needs this->.
    float runChannel (Channel& c, float* cab, float x, float drive, float topBoost, float powerGain, float powerCurve, float k) noexcept;

    // Ramped values: current and target.
    float preampDrive = 0.25f, preampDriveTarget = 0.25f, topBoost = 0.0f, topBoostTarget = 0.0f;
    float powerGain = 0.5f, powerGainTarget = 0.5f, powerCurve = 0.0f, powerCurveTarget = 0.0f;
    float outputLevel = 0.0f, outputLevelTarget = 0.0f;

    bool clip = false, stereo = false;
    int cabinet = 0;
    float toneCoefficient = 0.0f, biasTarget = 0.55f, feedbackAmount = 0.0f;
    float bassGain = 0.0f, bassCoefficient = 0.0f, midGain = 0.0f, midCoefficient = 0.0f, trebleCoefficient = 0.0f;
    float aCoefficient = 0.0f, aDamping = 0.0f, bCoefficient = 0.0f, bDamping = 0.0f, bandGain = 0.0f, highPassGain = 0.0f;
    int tap1 = 1, tap2 = 1;
    float tapGain = 0.0f, presenceDamping = 1.0f, presenceCoefficient = 0.0f, cabinetLevel = 0.5f;
    float toneStackCoefficient = 0.0f, dcCoefficient = 0.0f, biasCoefficient = 0.0f;
    float bias = 0.0f, bias2 = 0.0f, fade = 0.0f, fadeStep = 0.0f;

    Channel channel[2];
    std::vector<float> cab[2];
    // Because the taps are positions and not distances, resetting cabWrite alone would change the
    // delays they stand for.
    int cabLength = 0, cabWrite = 0, cabTap1 = 0, cabTap2 = 0; // taps move back with the write position
    std::vector<float> feedbackLine;
    int feedbackLength = 0, feedbackWrite = 0, readDelay = 1;
    float fraction = 0.0f;
};
