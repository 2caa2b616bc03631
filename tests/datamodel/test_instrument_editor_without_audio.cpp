// The instrument with its editor open while a host changes parameters and no audio block runs
// (the host's engine stopped, the plug-in deactivated or not prepared yet): no call waits, and
// afterwards the editor shows, the state holds and the first block plays the last value of every
// parameter.

#include "InstrumentElementRig.h"

#include "datamodel/TlxPluginDataModel.h"
#include "editor/EditorWindow.h"
#include "shell/OrrinvaleParameterIds.h"

#include <vector>

namespace
{
namespace P = OrrinvaleParameter;

constexpr int totalHostChanges = 100000;

// The value each parameter is left at: different for each, and for "Sample Poly" one on its grid
// (the instrument stores a value there snapped).
float lastValue (int index) { return index == P::samplePoly ? 0.0f : (float) ((index * 17) % P::count + 1) / (float) (P::count + 1); }

// What the instrument keeps of it: a stepped parameter's value at its step's point.
float keptValue (int index)
{
    const int step = KalixOrrinvale::getStep (index, lastValue (index));
    return step >= 0 ? KalixOrrinvale::getStepValue (index, step) : lastValue (index);
}

std::unique_ptr<OrrinvaleProcessor> makeInstrument() { return std::unique_ptr<OrrinvaleProcessor> (createSynthWrapper()); }

// A chord rendered offline from a fresh start, as a host's export does.
std::vector<float> render (OrrinvaleProcessor& p)
{
    constexpr int block = 512, blocks = 24;
    p.setNonRealtime (true);
    p.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (int key : { 57, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 10);
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + block);
    }
    p.releaseResources();
    return out;
}

struct InstrumentEditorWithoutAudio : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (instrumentrig::writeDemoHome (folders, home));
        processor.reset (createSynthWrapper());
        ASSERT_EQ (processor->getParameters().size(), P::count);
        std::shared_ptr<juce::AudioPluginInstance> self (processor.get(), [] (juce::AudioPluginInstance*) {});
        editor.reset (dynamic_cast<AudioProcessorEditorSynthWrappers*> (createSynthWrapperEditor (
            processor->getThreadQueues(), self, juce::File (ORRINVALE_SKIN_DIR).getChildFile ("GUI-Popout.json"), 1.0f)));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        processor.reset();
    }

    // A host's change as JUCE's wrappers make it: the value, then the listeners.
    void hostChange (int index, float value)
    {
        auto* p = processor->getParameters()[index];
        p->setValue (value);
        p->sendValueChangedMessageToListeners (value);
    }

    // Changes `count` values, round after round over every parameter, with `value` choosing each.
    template <typename Value>
    void hostChanges (int first, int count, Value&& value)
    {
        for (int k = first; k < first + count; ++k)
            hostChange (k % P::count, value (k));
    }

    ScopedTestFolders folders;
    const juce::File home = folders.root.getChildFile ("Home");
    std::shared_ptr<OrrinvaleProcessor> processor;
    std::unique_ptr<AudioProcessorEditorSynthWrappers> editor;
};
} // namespace

TEST_F (InstrumentEditorWithoutAudio, AHundredThousandHostChangesNeitherWaitNorGetLost)
{
    auto& queues = processor->getThreadQueues();
    // Random values; "Tape" and "Clean" choose another patch only every hundred rounds, as each
    // new choice loads one (on the host's thread, editor or not).
    juce::Random random (4711);
    std::vector<float> noise ((size_t) totalHostChanges);
    for (size_t k = 0; k < noise.size(); ++k)
    {
        const int index = (int) k % P::count, round = (int) k / P::count;
        noise[k] = (index == P::tape || index == P::clean) ? (float) ((round / 100) % 6) / 6.0f + 0.05f : random.nextFloat();
    }

    // Half from a host's own thread while the message thread runs (a VST2 host's parameter
    // thread), half from the message thread itself (a VST3 host), the last round there too.
    constexpr int fromHostThread = totalHostChanges / 2;
    std::atomic<bool> hostDone { false };
    std::thread host (
        [&]
        {
            hostChanges (0, fromHostThread, [&] (int k) { return noise[(size_t) k]; });
            hostDone = true;
        });
    while (! hostDone)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    host.join();

    const int lastRound = totalHostChanges - P::count;
    for (int k = fromHostThread; k < lastRound; k += 1000)
    {
        hostChanges (k, std::min (1000, lastRound - k), [&] (int i) { return noise[(size_t) i]; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    hostChanges (lastRound, P::count, [] (int k) { return lastValue (k % P::count); });

    // Nothing waited: no producer found a queue full, no control thread waited for the engine.
    EXPECT_EQ (queues.getAudioQueue().getFullRingRefusals(), 0u);
    EXPECT_EQ (queues.getDefaultQueue().getQueue().getFullRingRefusals(), 0u);
    EXPECT_EQ (processor->getEngineHandOver().getControlWaits(), 0u);

    // The editor shows the last value of every parameter, as the instrument keeps it, within a few
    // of its ticks.
    auto& model = editor->getDataModel();
    std::vector<std::shared_ptr<NumericDataModelElement>> shown;
    for (int i = 0; i < P::count; ++i)
        shown.push_back (model.getElement ("Parameter " + juce::String (i)));
    ASSERT_TRUE (InstrumentElements::pumpUntil (
        [&]
        {
            for (int i = 0; i < P::count; ++i)
                if ((float) shown[(size_t) i]->getValue() != keptValue (i))
                    return false;
            return true;
        }))
        << "the editor shows every last value";
    for (int i = 0; i < P::count; ++i)
        EXPECT_FLOAT_EQ ((float) shown[(size_t) i]->getValue(), keptValue (i)) << processor->getParameters()[i]->getName (64);

    // The state holds them: an instance given the values directly (its editor closed) stores the
    // same, and a restore of this one's state gives what a restore of that one's gives.
    auto reference = makeInstrument();
    for (int i = 0; i < P::count; ++i)
        reference->getParameters()[i]->setValue (lastValue (i));
    const auto restore = [] (OrrinvaleProcessor& from)
    {
        juce::MemoryBlock state;
        from.getStateInformation (state);
        auto to = makeInstrument();
        to->setStateInformation (state.getData(), (int) state.getSize());
        return to;
    };
    const auto restored = restore (*processor), restoredReference = restore (*reference);
    for (int i = 0; i < P::count; ++i)
    {
        EXPECT_EQ (processor->getParameters()[i]->getValue(), reference->getParameters()[i]->getValue()) << i;
        EXPECT_EQ (restored->getParameters()[i]->getValue(), restoredReference->getParameters()[i]->getValue()) << i;
    }

    // The first block plays them: every value the engine holds afterwards is the reference's, and
    // the chord sounds.
    const auto played = render (*processor);
    render (*reference);
    EXPECT_EQ (processor->getCurrentPatchName(), reference->getCurrentPatchName());
    EXPECT_EQ (processor->getTape(), reference->getTape());
    EXPECT_EQ (processor->getClean(), reference->getClean());
    const auto engineValue = [] (OrrinvaleProcessor& p, int index)
    {
        const auto& info = KalixOrrinvale::getInfo (index);
        if (info.group == P::editMapRoute)
            return p.getEngine().getEditMapEntry (info.engineIndex)->value;
        if (info.group == P::globalRoute)
            return p.getEngine().getParameter (0, info.engineIndex);
        if (P::isPartRoute (info.group))
            return p.getEngine().getParameter (p.getPartElement (info.group), info.engineIndex);
        return -1.0f;
    };
    for (int i = 0; i < P::count; ++i)
        EXPECT_EQ (engineValue (*processor, i), engineValue (*reference, i)) << processor->getParameters()[i]->getName (64);
    EXPECT_GT (*std::max_element (played.begin(), played.end()), 1.0e-3f) << "the chord sounds";
    EXPECT_TRUE (std::all_of (played.begin(), played.end(), [] (float x) { return std::isfinite (x); }));
}

namespace
{
juce::ComboBox* findList (juce::Component& root, const juce::String& name, bool inside = false)
{
    if (inside)
        if (auto* box = dynamic_cast<juce::ComboBox*> (&root))
            return box;
    for (auto* child : root.getChildren())
        if (auto* box = findList (*child, name, inside || child->getName() == name))
            return box;
    return nullptr;
}
} // namespace

// The instrument plays 6 + n voices for "Sample Poly" values from n / 34.9 up to the next step:
// the editor's list, the host's text and the instrument agree on n at every step, whichever side
// sets it.
TEST_F (InstrumentEditorWithoutAudio, SamplePolyListShowsTheVoicesThatPlayAtEveryStep)
{
    auto* list = findList (*editor, "Sample Poly");
    ASSERT_NE (list, nullptr);
    auto* poly = processor->getParameters()[P::samplePoly];
    constexpr int steps = 35, firstId = 1;
    ASSERT_EQ (list->getNumItems(), steps);

    const auto shows = [&] (int n)
    {
        const juce::String voices (6 + n);
        return InstrumentElements::pumpUntil ([&] { return list->getSelectedId() == n + firstId && list->getText() == voices; });
    };
    for (int n = 0; n < steps; ++n)
    {
        const juce::String voices (6 + n);
        // The host sends the step's own value, or one inside the step.
        for (const float sent : { (float) n / 34.9f, ((float) n + 0.7f) / 34.9f })
        {
            hostChange (P::samplePoly, sent);
            EXPECT_EQ (poly->getText (poly->getValue(), 16), voices) << sent;
            EXPECT_TRUE (shows (n)) << sent << " shows " << list->getText() << " for " << voices;
        }

        // The user picks it, coming from another entry.
        list->setSelectedId ((n + 1) % steps + firstId, juce::sendNotificationSync);
        list->setSelectedId (n + firstId, juce::sendNotificationSync);
        EXPECT_EQ (poly->getText (poly->getValue(), 16), voices);
        EXPECT_EQ (poly->getValue(), (float) (n / 34.0)) << "kept on the instrument's grid";
        EXPECT_TRUE (shows (n)) << voices;
    }

    // No entry was renamed on the way.
    for (int n = 0; n < steps; ++n)
        EXPECT_EQ (list->getItemText (n), juce::String (6 + n));
}
