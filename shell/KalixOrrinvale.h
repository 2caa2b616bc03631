#pragma once

#include "shell/KalixDSP.h"

// The instrument: 49 parameters over the engine, the "Tape" and "Clean" choices that pick the
// patch "TP0<tape>CL0<clean>", and the state payload (name, version, count, values).
class KalixOrrinvale : public KalixDSP,
                       public AudioPluginInstanceExtendedParameterText
{
public:
    static constexpr int numParameters = 49;
    static constexpr int payloadHeaderBytes = 72;
    static constexpr int payloadBytes = payloadHeaderBytes + 4 * numParameters; // 268

    struct ParameterInfo
    {
        const char* name;
        int group;       // -1 tape/clean, -2 edit map, -3..-9 part groups, 0 global
        int engineIndex;
        float defaultValue;
        int steps;       // 0: continuous
    };
    static const ParameterInfo& getInfo (int index) noexcept;

    KalixOrrinvale (const juce::PluginDescription& description, ContentPathRegistry& registry,
                    MemoryUsageMonitor* monitor, ConstructorTaskList::Ptr tasks);
    ~KalixOrrinvale() override;

    void setParameterValue (int index, float value) override;
    float getParameterValue (int index) override;
    int getParameterGroup (int index) override;
    juce::String getGroupName (int group) override;
    void timerTick() override;

    void writeStatePayload (juce::MemoryBlock& out) override;
    void readStatePayload (const void* data, int size) override;

    const juce::String getName() const override { return "Orrinvale"; }
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    int getNumParameters() override { return parameterCount; }
    const juce::String getParameterName (int index) override;
    const juce::String getParameterText (int index) override;
    int getParameterNumSteps (int index) override;
    float getParameterDefaultValue (int index) override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    juce::String getParameterText (int index, float value) override;

    int getTape() const noexcept { return tape; }
    int getClean() const noexcept { return clean; }
    int getPartElement (int group) const noexcept { return (group <= -3 && group >= -9) ? partElement[-3 - group] : -1; }
    int getReloadCountdown() const noexcept { return reloadCountdown; }
    const juce::String& getPendingPatchName() const noexcept { return pendingPatchName; }

private:
    void reloadTapePatch (bool immediate);
    void loadTapePatch();
    // Sets a value and tells the host and listeners, as a restore does.
    void setNotifyingHost (int index, float value);

    int32_t tape = -1;
    int32_t clean = -1;
    int32_t partElement[7] { -1, -1, -1, -1, -1, -1, -1 };
    int32_t reloadCountdown = 0;
    juce::String pendingPatchName;
    float values[numParameters] {};
    float polyStep = 35.0f / 96.0f;
    float polyOffset = 0.053125f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalixOrrinvale)
};
