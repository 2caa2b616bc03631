/*
 * Gives adapter tests a real JUCE processor that makes no sound and has predictable parameters,
 * programs and texts. The constructor registers the parameters and fills the description; after
 * that a test changes the public fields and the overrides answer from them on the next call. The
 * audio and state methods do nothing.
 */
#pragma once

#include "shell/AudioPluginInstanceExtended.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A small processor with parameter objects of three kinds (continuous, 11 steps, switch),
// the parameter-text mix-in and a settable description, for driving the editor's adapter.
class TestProcessor : public juce::AudioPluginInstance, public AudioPluginInstanceExtendedParameterText
{
public:
    // Must match the number of addParameter calls in the constructor.
    static constexpr int numParameters = 4;

    TestProcessor()
    {
        // The order of these calls fixes the indices: gain 0, mode 1, on 2, tone 3. The processor
        // takes ownership of each object. Mode starts at 3 in the range 0 to 10, which is 0.3 as a
        // normalised value.
        juce::AudioProcessor::addParameter (new juce::AudioParameterFloat (juce::ParameterID ("gain", 1), "Gain", { 0.0f, 1.0f }, 0.5f));
        juce::AudioProcessor::addParameter (new juce::AudioParameterInt (juce::ParameterID ("mode", 1), "Mode", 0, 10, 3));
        juce::AudioProcessor::addParameter (new juce::AudioParameterBool (juce::ParameterID ("on", 1), "On", false));
        juce::AudioProcessor::addParameter (new juce::AudioParameterFloat (juce::ParameterID ("tone", 1), "Tone", { 0.0f, 1.0f }, 0.25f));
        description.name = "Test";
        description.manufacturerName = "Tester";
        description.pluginFormatName = "VST3";
        description.isInstrument = true;
    }

    // The index must be from 0 to 3, because the pointer found is dereferenced unchecked.
    juce::AudioProcessorParameter& parameter (int i) { return *getParameters()[i]; }

    // Takes a normalised value. The added " u" tells text from this mix-in apart from the
    // parameter's own text; the limit of 64 characters applies before it is added.
    juce::String getParameterText (int parameterIndex, float value) override
    {
        return getParameters()[parameterIndex]->getText (value, 64) + " u";
    }

    // Copies the field as it is now, so a test can change the description between two calls.
    // getName does not follow it and stays "Test".
    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return numPrograms; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override { currentProgram = index; }
    // Changing the prefix renames all the programs at once, which lets a test imitate a plug-in
    // whose program names change. With the initial prefix, index 2 gives "Program 2".
    const juce::String getProgramName (int index) override { return programNamePrefix + juce::String (index); }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::PluginDescription description;
    int currentProgram = 0;
    int numPrograms = 3;
    juce::String programNamePrefix = "Program ";
};
