#pragma once

#include "platform/CRand.h"

#include <array>
#include <cstdint>
#include <cstring>

// The interface and common base of every insert effect. An effect processes one interleaved
// stereo stream in place, block by block, and has twelve parameter positions, each a normalised
// value 0..1 with a kind that gives the position a default name, display text and parser.
//
// The engine drives an effect in a fixed order: built by createEffect, then setTempo,
// setModulationSource, setSampleRate and setParameter 0..11; process once per segment on the
// audio thread; a replaced effect is destroyed later on the message thread, never by the engine.
// No operation takes a lock, reports an error or allocates in process.
//
// An effect names its positions in one enum beside its class, sets names to its Names table,
// texts to its TextTable and its kinds and values with fx::setKindsAndValues in its constructor,
// sets its positions again with reapplyParameters, starts setSampleRate with acceptSampleRate
// and setParameter with storeValue. Texts that read the effect's state (a sync switch, a stored mode, a live rate) or do not fit a rule
// (two-sided texts) take an override of getParameterText for those positions only; it writes with
// fx::copyText, fx::writeNumber and fx::askedValue (effects/FX_DSPHelpers.h) and leaves the rest
// to the base.
class KFX
{
public:
    static constexpr int numParameters = 12;

    enum ParameterKind : int32_t
    {
        None = 0,
        Mix = 1,
        Sync = 2,
        Rate = 3,
        Depth = 4,
        Delay = 5,
        Gain = 6,
        Feedback = 7,
        Phase = 8,
        HFDamp = 9
    };

    // An effect's display name and its positions' names, in position order. A null entry, and
    // every position past the listed ones, takes the by-kind name.
    using NameTable = const char* const[numParameters];
    struct Names
    {
        const char* effect;
        NameTable positions;
    };

    // How one position writes its value text, built with fx::numberText and its siblings
    // (effects/FX_EffectSetup.h). The default rule is the by-kind text. A rule may bring its own
    // parser and step count; without them the position parses by kind and has 127 steps.
    struct TextRule
    {
        enum Form : int8_t
        {
            byKind,
            number,  // format applied to map (v)
            choice,  // the name choose (v) returns
            written, // whatever write (out, v) writes, from the value alone
            blank    // ""
        };
        Form form = byKind;
        const char* format = nullptr;
        float (*map) (float) = nullptr;
        const char* (*choose) (float) = nullptr;
        void (*write) (char*, float) = nullptr;
        float (*parse) (const char*) = nullptr;
        int maxStep = 0;

        constexpr TextRule parsedBy (float (*parser) (const char*)) const noexcept
        {
            TextRule r = *this;
            r.parse = parser;
            return r;
        }
        constexpr TextRule withMaxStep (int steps) const noexcept
        {
            TextRule r = *this;
            r.maxStep = steps;
            return r;
        }
    };
    // The rules in position order, built with fx::textTable.
    using TextTable = std::array<TextRule, numParameters>;

    KFX() noexcept;
    virtual ~KFX();

    virtual void setSampleRate (float rate);
    // The effect may keep the pointer and read the float while it processes (the played pitch).
    virtual void setModulationSource (const float* source);
    virtual void setTempo (float bpm, float beatsPerSample);
    // frames interleaved stereo frames in place; *inputSilent tells whether the input is silent
    // and is cleared by an effect whose output carries signal (see runTail).
    virtual void process (float* samples, int frames, double beatPosition, char* inputSilent);
    virtual void setParameter (int index, float value);
    virtual float getParameter (int index) const;
    // Index -1 writes the effect's own display name; answered from names.
    virtual void getParameterName (int index, char* out);
    // A value of exactly -1.0 means the position's current value. Answered from texts; outside
    // the positions the text is "".
    virtual void getParameterText (int index, char* out, float value);
    virtual bool isSyncParameter (int index);
    virtual float parseParameterText (int index, const char* text);
    virtual int getMaxStep (int index);
    virtual bool isParameterUsed (int index);
    // Where an effect with a rotor publishes its position once per block (0..8); the engine hands
    // out its own writable float for this. The base ignores it.
    virtual void setRotorPositionOutput (float* position);
    // The generator the effect draws its random numbers from (noise, wow, scattered grains): the
    // engine hands out its own, so that an instrument's draws form one sequence in the order it
    // makes them, whatever thread runs it. Kept; null, or none handed, is the effect's own.
    void setRandomSource (platform::CRand* source) noexcept { random = source != nullptr ? source : &ownRandom; }

    // After process: the output rings on by itself while the block just written was silent and
    // left the flag set (a delay holding an echo not yet out, a reverb's inaudible tail). A host of
    // the effect keeps running it until this is false.
    bool isRinging() const noexcept { return ringing; }

    int32_t tailCounter = 0;
    int32_t tailLength = 200000;
    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    int32_t kinds[numParameters];
    float values[numParameters];
    int32_t ownerModel = 0;

protected:
    // The by-kind name and text that effects fall back to for positions they do not answer.
    void getParameterNameByKind (int index, char* out) const;
    void getParameterTextByKind (int index, char* out, float value) const;

    // Set by each effect's constructor: its own name for -1, the table's entry, the by-kind name
    // where the entry is null, and "" outside the positions. Without a table, by-kind names only.
    const Names* names = nullptr;
    // Set by each effect's constructor; without a table, by-kind texts only.
    const TextTable* texts = nullptr;

    // Sets positions 0..count-1 again from their stored values, after a change (rate, tempo,
    // construction) that their derived state depends on.
    void reapplyParameters (int count = numParameters);

    // The one rate guard at the start of every setSampleRate: false, and nothing changed, for a
    // rate the instrument does not serve (kalix::isServedSampleRate), so that no line is sized
    // and no coefficient designed for it; else the rate and its inverse are stored.
    bool acceptSampleRate (float rate) noexcept;

    // The start of setParameter: false for an index outside the positions, else the value stored.
    bool storeValue (int index, float value) noexcept;

    // The common tail and silence step at the start of process: false when the tail has run
    // out and the block must be left untouched (the caller then resets what its state needs).
    bool runTail (int frames, char* inputSilent) noexcept;

    // The tail of effects whose output rings on by itself (delays, reverbs): the silence flag is
    // left set while the tail counts down from length, and only audible output clears it.
    // runRingingTail at the start of process: false when the tail has run out (block untouched).
    // While it returns true, isRinging says so.
    bool runRingingTail (int frames, const char* inputSilent, int32_t length) noexcept;
    // Audible output under a silent input: the tail starts over and the flag is cleared.
    void restartTail (char* inputSilent, int32_t length) noexcept;
    // restartTail when the processed block of a silent input holds a frame with |L| + |R| > 1e-5.
    void restartTailIfAudible (const float* samples, int frames, char* inputSilent, int32_t length) noexcept;

    // Per-block ramp of a glided value: returns the per-frame step and snaps current to target
    // when they are within 0.001. Each frame adds the step before using the value.
    // A settled value (the same bits as its target) needs no step: most values most blocks, so
    // that case stays inline.
    static float rampStep (float& current, float target, int frames) noexcept
    {
        uint32_t c, t;
        std::memcpy (&c, &current, sizeof (c));
        std::memcpy (&t, &target, sizeof (t));
        return c == t ? 0.0f : rampStepMoving (current, target, frames);
    }
    static float rampStepMoving (float& current, float target, int frames) noexcept;

    platform::CRand& randomSource() noexcept { return *random; }

private:
    bool ringing = false;
    platform::CRand ownRandom;
    platform::CRand* random = &ownRandom;

    KFX (const KFX&) = delete;
    KFX& operator= (const KFX&) = delete;
};
