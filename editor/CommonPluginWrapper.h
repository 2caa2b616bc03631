#pragma once

#include "datamodel/PluginWrapper.h"

// Answers every question of PluginWrapper from the processor that getProcessor returns;
// the optional processor mix-ins are found by dynamic type test at every call. Parameters
// are reached through the processor's parameter objects (JUCE's index-based calls are
// deprecated and assert on plug-in instances).
class CommonPluginWrapper : public PluginWrapper
{
public:
    bool hasProcessor() const override { return getProcessor() != nullptr; }
    juce::String getName() override;
    juce::String getManufacturerName() override;
    juce::PluginDescription getPluginDescription() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    juce::String getProgramName (int index) override;
    void setCurrentProgram (int index) override;
    int getNumParameters() const override;
    bool isValidParameterIndex (int index) const override;
    float getParameterValue (int index) const override;
    float getParameterMinimum (int) const override { return 0.0f; }
    float getParameterMaximum (int index) const override { return isValidParameterIndex (index) ? 1.0f : 0.0f; }
    float getParameterDefaultValue (int index) override;
    int getParameterNumSteps (int index) const override;
    int getParameterStepForValue (int index, float value) override;
    bool isParameterDiscrete (int index) override;
    juce::String getParameterName (int index) override;
    juce::String getParameterName (int index, int maximumLength) override;
    juce::String getParameterTextForValue (int index, float value) override;
    juce::String getParameterText (int index) override;
    bool hasParameterTextForValue() override;
    float getParameterValueForText (int index, const juce::String& text) override;
    bool hasParameterValueForText() override;
    bool isParameterAutomatable (int index) const override;
    void getStateInformation (juce::MemoryBlock& block) override;
    void setStateInformation (const juce::MemoryBlock& block) override;
    juce::AudioProcessorEditor* createEditorIfNeeded() override;
    // The processor's information mix-in, read through one object for the wrapper's life.
    PluginInformation* getInformation() override;

protected:
    // The parameter object of an index, or null (no processor, or no such parameter).
    juce::AudioProcessorParameter* getParameterObject (int index) const;

private:
    // Answers from whichever processor the wrapper holds at the time of each call.
    class InformationReader : public PluginInformation
    {
    public:
        explicit InformationReader (CommonPluginWrapper& w) : wrapper (w) {}
        int getNumItems() override;
        juce::String getItemName (int index) override;
        int getItemType (int index) override;
        float getItemValue (int index) override;
        std::pair<float, float> getItemRange (int index) override;
        juce::String getItemText (int index) override;
        std::unique_ptr<juce::MemoryBlock> getItemData (int index) override;
        int getChangeCounter() override;
        bool hasChangedSince (int counter) override;
        bool hasItemChangedSince (int index, int counter) override;

    private:
        CommonPluginWrapper& wrapper;
    };

    InformationReader informationReader { *this };
};
