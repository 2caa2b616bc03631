#pragma once

#include "editor/CommonPluginWrapper.h"
#include "shell/AudioPluginInstanceExtended.h"
#include "shell/EditorEditAnnouncer.h"
#include "shell/EditorNewsForHost.h"
#include "shell/ParameterGestureLog.h"

#include <memory>
#include <optional>
#include <vector>

// The editor's PluginWrapper over the real processor. Edits reach the processor at once on the
// message thread (the processor keeps the latest value of each parameter and marks it; whoever
// holds the engine next routes it). The host hears of them and of the editor's gestures just
// after, in order, from a message of their own: a host may close the instance from inside any
// notification, and the editor's pointer handling (a knob's drag) must not be beneath it when it
// does. What else changes the processor (a host's
// automation on any thread, a restore, a program change) the adapter reads back itself at its
// next tick on the message thread: each parameter's value, the current program and its name,
// told to the listeners where they differ from what they were last told. The processor's gestures
// it reads from the record the processor keeps of them (ParameterGestureLog), where it keeps one.
// When the editor goes, what it did that the host has not heard yet, and an end for each gesture
// it began, go to the processor, which tells the host later (EditorEditAnnouncer).
//
// It is no listener of the processor: JUCE calls a processor's listeners from whichever thread
// sets a value (a VST2 host's audio thread too), walking the list unguarded, so a list that
// changed as editors came and went, or a listener being made or deleted, would be met there. No
// host thread ever reaches this object, and nothing here waits. The editor window owns it (and
// calls it its Wrapper); destroy the data models bound to it first.
class ProcessorAdapter : public CommonPluginWrapper, private juce::Timer, private juce::AsyncUpdater
{
public:
    // How often the message thread passes the processor's changes on.
    static constexpr int deliveryIntervalMs = 20;

    // `processor` is not owned (it outlives the editor); it may be empty.
    explicit ProcessorAdapter (std::shared_ptr<juce::AudioProcessor> processor);
    ~ProcessorAdapter() override;

    std::shared_ptr<juce::AudioProcessor> getProcessor() const override { return processor; }

    // Message thread: tells the listeners parameterChangedDuringGesture, then sets the processor's
    // value; the host hears of it next (tellHostOfEditorEdits), and the next delivery repeats the
    // edit as parameterChanged.
    void setParameterValueNotifyingHost (int index, float value) override;
    // Message thread: sets the processor's value, then tells the listeners parameterChanged.
    void setParameterValue (int index, float value) override;
    // Message thread: the host hears of it next (tellHostOfEditorEdits), the listeners at the
    // next delivery.
    void beginParameterChangeGesture (int index) override;
    void endParameterChangeGesture (int index) override;

    // Message thread: tells the host of the editor's edits and gestures not told yet, in the order
    // made; false when the host closed the instance or the editor, and so deleted this adapter,
    // meanwhile. A message posted at the first runs it; a delivery runs it first.
    bool tellHostOfEditorEdits();

    // Message thread: tells the listeners of everything that changed since the last call (the
    // timer's tick; tests call it).
    void deliverProcessorChanges();

private:
    void timerCallback() override { deliverProcessorChanges(); }
    void handleAsyncUpdate() override { tellHostOfEditorEdits(); }

    // What the listeners know of the program list: the current program, its name, the count.
    struct ProgramShown
    {
        int current = 0, count = 0;
        juce::String name;
        bool operator== (const ProgramShown& o) const { return current == o.current && count == o.count && name == o.name; }
    };
    ProgramShown readProgramShown() const;
    float readValue (int index) const;
    void addHostNews (const EditorNews& news);
    // Tells the listeners the processor's gestures on the parameter since the last delivery, with
    // the value each ended on: began, changed during it, ended.
    void deliverLoggedGestures (int index);

    // Message thread only, all of it.
    std::shared_ptr<juce::AudioProcessor> processor;
    const int numParameters;
    // Each parameter's value as the processor held it when the listeners were last told.
    std::vector<float> toldValues;
    ProgramShown toldProgram;
    // Since the last delivery: the editor's gestures (open or not) and its edits to repeat.
    std::vector<std::optional<bool>> editorGestures;
    std::vector<std::optional<float>> editorEdits;
    // The gestures the listeners were told of.
    std::vector<bool> gestureOpen;
    // The processor's, when it repeats the editor's edits to the host; it tells what the
    // editor leaves untold when it goes.
    EditorEditAnnouncer* const editAnnouncer;
    EditorNewsForHost hostNews;
    // The processor's own record of gestures, where it keeps one: what the listeners hear of
    // gestures (the editor's among them, once the host heard them). Without it they hear the
    // editor's alone, from editorGestures.
    const ParameterGestureLog* const gestureLog;
    std::vector<ParameterGestureLog::Reading> gesturesSeen;
};
