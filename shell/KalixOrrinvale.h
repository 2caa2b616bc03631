#pragma once

#include "shell/KalixDSP.h"
#include "shell/OrrinvaleParameterIds.h"
#include "core/LatestValues.h"

#include <atomic>

// The instrument: 49 parameters over the engine, the "Tape" and "Clean" choices that pick the
// patch "TP0<tape>CL0<clean>", and the state payload (name, version, count, values).
//
// Threads: a parameter change on any thread stores the value and marks it; whoever owns the
// engine next routes the marked values (the audio thread at the start of its block, or a control
// thread during a load or restore). Tape patches load on a control thread: a "Tape" or "Clean"
// change or a restore made off the audio thread loads at once on its own thread, one made on the
// audio thread at the service timer's second tick (real time; the keys played meanwhile wait) or
// before the next block (offline).
class KalixOrrinvale : public KalixDSP,
                       public AudioPluginInstanceExtendedParameterText,
                       public AudioPluginInstanceExtendedParameterSteps,
                       public AudioPluginInstanceExtendedParameterTextToValue
{
public:
    static constexpr int numParameters = OrrinvaleParameter::count;
    static constexpr int payloadHeaderBytes = 72;
    static constexpr int payloadBytes = payloadHeaderBytes + 4 * numParameters; // 268

    struct ParameterInfo
    {
        const char* name;
        int group; // an OrrinvaleParameter::Route
        int engineIndex;
        float defaultValue;
        int steps; // 0: continuous
        // The engine's writer of the text of a continuous edit-map entry or global: what the
        // engine writes for the entry once a tape patch is loaded. Effect positions write theirs
        // through their effect; stepped parameters name their steps.
        void (*valueText) (char* out, float value) = nullptr;
    };
    static const ParameterInfo& getInfo (int index) noexcept;

    KalixOrrinvale (const juce::PluginDescription& description, ContentPathRegistry& registry, MemoryUsageMonitor* monitor,
                    ConstructorTaskList::Ptr tasks);
    ~KalixOrrinvale() override;

    void setParameterValue (int index, float value) override;
    float getParameterValue (int index) override;
    int getParameterGroup (int index) override;
    juce::String getGroupName (int group) override;

    void writeStatePayload (juce::MemoryBlock& out) override;
    bool readStatePayload (const void* data, int size) override;

    const juce::String getName() const override { return "Orrinvale"; }
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    int getNumParameters() override { return parameterCount; }
    const juce::String getParameterName (int index) override;
    const juce::String getParameterText (int index) override;
    int getParameterNumSteps (int index) override;
    float getParameterDefaultValue (int index) override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    // The text of any value, from the value alone: it never reads the engine (a load on another
    // thread may be rebuilding it) and never waits, so any thread may ask, the audio thread too.
    juce::String getParameterText (int index, float value) override;
    // The value whose text is the one given, read back through the same texts: a step by its name
    // (any case, spaces around ignored), a number in the parameter's unit ("160 ms", "1.5 s",
    // "+3 dB", "50 %", "100:80"; a bare number in the unit the parameter shows it in). A number
    // between two texts takes the nearer, one past an end the end. A text that names no value
    // gives the current value, so that a host which applies it changes nothing. Any thread, the
    // audio thread too: it neither allocates nor waits.
    float getValueForText (int index, const juce::String& text) override;
    // The step a value plays, by getStep (-1 for a continuous parameter or a non-finite value).
    int getParameterStepForValue (int index, float value) override;

    // The step a stepped parameter's value plays (0 .. steps - 1), by the rule its route and its
    // text read it with; -1 for a continuous parameter. A non-finite value reads as 0.
    static int getStep (int index, float value) noexcept;
    // The value a stepped parameter keeps for a step: step / (steps - 1), the point a VST3 host
    // snaps to (its stepCount is steps - 1). Every step's point lies inside its step, clear of
    // the edges it shares with its neighbours, so a host that sends back what it read, as it is,
    // rounded to a few decimals or snapped, gets the same step and keeps the value it read:
    // nothing goes back and forth.
    static float getStepValue (int index, int step) noexcept;

    // The value a fresh instance holds for a parameter (its default on the parameter's grid).
    static float getQuantisedDefault (int index) noexcept;

    // Room for any parameter's text, its terminator included.
    static constexpr int maxTextBytes = 256;
    // Writes the text of a value, from the value alone (what getParameterText returns).
    static void writeParameterText (int index, float value, char (&out)[maxTextBytes]);

    // Read by the engine's owner (tests read them between blocks).
    int getTape() const noexcept { return tape; }
    int getClean() const noexcept { return clean; }
    int getPartElement (int group) const noexcept
    {
        return OrrinvaleParameter::isPartRoute (group) ? partElement[OrrinvaleParameter::partSlot (group)] : -1;
    }
    int getReloadCountdown() const noexcept { return reloadCountdown.load(); }
    juce::String getPendingPatchName() const { return juce::String (pendingPatchName); }

protected:
    void applyPendingChanges (bool restoring) override;
    bool runDueLoad (bool offline) override;
    bool hasDeferredWork() const noexcept override { return reloadCountdown.load() > 0 || values.anyMarked(); }
    bool hasLoadWaiting() const noexcept override { return reloadCountdown.load() > 0; }

private:
    // Routes one stored value to the engine; true when it loaded the tape patch (which re-applies
    // every value). Engine owner only.
    bool route (int index, float v, bool restoring);
    bool reloadTapePatch (bool immediate);
    void loadTapePatch();
    // Off the audio thread: the pending tape choice loads on the calling thread, content and all.
    void loadChosenTapeNow();

    // Engine owner only.
    int32_t tape = -1;
    int32_t clean = -1;
    int32_t partElement[OrrinvaleParameter::numParts] { -1, -1, -1, -1, -1, -1, -1 };
    char pendingPatchName[16] {};

    // Any thread.
    std::atomic<int32_t> reloadCountdown { 0 };
    LatestValues values { numParameters };

    // "Sample Poly" step n (6 + n voices) reaches the engine's voice-limit global as
    // (n / polyVoiceGrid) × polyStep + polyOffset, whose 1 + trunc (95.9 g) is 6 + n.
    static constexpr float polyStep = 35.0f / 96.0f;
    static constexpr float polyOffset = 0.053125f;
    static constexpr float polyVoiceGrid = polyStep * 96.0f - 0.1f;
    static float polyVoiceLimit (float v) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalixOrrinvale)
};
