// Orrinvale over the AAX library: the description of the effect, the parameter object that owns
// the processor, the editor object and the process procedure.

#include "plugin/aax/OrrinvaleAAXLayout.h"
#include "aax_sdk/interfaces/AAX_CEffectGUI.h"
#include "aax_sdk/interfaces/AAX_CEffectParameters.h"
#include "aax_sdk/interfaces/AAX_CLinearTaperDelegate.h"
#include "aax_sdk/interfaces/AAX_CNumberDisplayDelegate.h"
#include "aax_sdk/interfaces/AAX_CParameter.h"
#include "aax_sdk/interfaces/AAX_Exception.h"
#include "aax_sdk/interfaces/AAX_IDescription.h"
#include "aax_sdk/interfaces/ACFExports.h"
#include "aax_sdk/interfaces/ACFIds.h"
#include "shell/OrrinvaleParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

// Bridges a JUCE processor to an AAX host. At load the description function is installed; it
// registers the context fields, the process procedure and the two creation procedures. The
// parameter object owns the processor and keeps a host-side copy of each parameter at the same
// index, while the editor object finds that processor through a private interface query. Processor
// changes arrive as JUCE listener calls that only set atomic marks, and a later host call turns
// those marks into host updates. Audio takes another path: the process procedure reads the
// instance pointer from the context's private data field and calls its render.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace OrrinvaleAAX
{
namespace
{
// Both sides of the private query use this one value: the editor object asks with it and the
// parameter object compares against it.
constexpr acfIID processorInterfaceId = ACF::uidFromText (processorInterface);

constexpr int32_t shortNameLength = 4;
constexpr int idleSliceMs = 5;

// A processor parameter's identifier: its index, which hosts and saved states already rely on.
std::string identifierFor (int index) { return std::to_string (index); }
} // namespace

// The processor's values are the instrument's: the parameter objects the host reads (and the
// controls chunk built from them) follow every change the processor makes or announces.
class Instance : public AAX_CEffectParameters, private juce::AudioProcessorParameter::Listener
{
public:
    ~Instance() override
    {
        // Listeners come off before the editor and processor go, so nothing destroyed later can
        // call back into a half-destroyed object. After uninitialize the processor is null and
        // both calls do nothing.
        stopListening();
        deleteEditor();
    }

    ACFRESULT innerQueryInterface (const acfIID& iid, void** out) override
    {
        // Before initializeEffect has made the processor, and after uninitialize has dropped it,
        // this id falls through to the base class like any other.
        if (out != nullptr && iid == processorInterfaceId && processor != nullptr)
        {
            *out = processor.get();
            // The reference counts this object, not the processor, which has no count of its own.
            // The caller gives it back through this object's Release.
            AddRef();
            return ACF::ok;
        }

        return AAX_CEffectParameters::innerQueryInterface (iid, out);
    }

    AAX_Result initializeEffect() override
    {
        processor.reset (createPluginFilter());

        if (processor == nullptr)
            return AAX_ERROR_NULL_OBJECT;

        // This rate stands when there is no controller to ask.
        float rate = 48000.0f;
        if (getController() != nullptr)
            getController()->querySampleRate (&rate);

        // No inputs and two outputs. The block size is the ceiling render clamps to, so the
        // processor is not handed more samples than it was prepared for.
        processor->setPlayConfigDetails (0, outputChannels, rate, maximumBlockSize);
        processor->prepareToPlay (rate, maximumBlockSize);
        // Reserved here so that ordinary blocks can add their events in render without allocating
        // on the audio thread.
        midi.ensureSize (4096);

        const auto& parameters = processor->getParameters();

        // Parameters are added in the processor's own order and before anything else, so index i
        // in the parameter manager is index i in the processor. followValues, tellHostOfGesture
        // and processorParameter all depend on this.
        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* source = parameters[i];
            auto* p = new AAX_CParameter<float> (identifierFor (i).c_str(), AAX_CString (source->getName (1024).toRawUTF8()),
                                                 source->getDefaultValue(), AAX_CLinearTaperDelegate<float>(),
                                                 AAX_CNumberDisplayDelegate<float, 3>(), true);
            p->addShortenedName (AAX_CString (source->getName (shortNameLength).toRawUTF8()));
            // Starts at the value the processor holds (not yet the host's: nothing is asked of it).
            p->updateNormalizedValue (source->getValue());
            mParameterManager.addParameter (p);
        }

        // Listening starts only after the copies hold their first values, so building them leaves
        // no change marks behind.
        for (auto* source : parameters)
            source->addListener (this);

        // Added last, so its index equals the processor's parameter count. processorParameter then
        // finds no match for it, and the overrides that ask there leave it to the base class.
        mParameterManager.addParameter (new AAX_CParameter<float> (AAX::masterBypassId, AAX_CString ("Master Bypass"), 0.0f,
                                                                   AAX_CLinearTaperDelegate<float>(),
                                                                   AAX_CNumberDisplayDelegate<float, 3>(), true));
        // The bypass value travels as a packet to the context's bypass field, where render reads
        // it. It is not passed to the processor as a parameter.
        mPacketDispatcher.registerPacket (
            AAX::masterBypassId, AAX::masterBypassPort,
            AAX_CPacketHandler<AAX_CPacketDispatcher> (&mPacketDispatcher, &AAX_CPacketDispatcher::packParameterValue));
        return AAX_SUCCESS;
    }

    AAX_Result ACF_CALL uninitialize() override
    try
    {
        // The order matters: listening stops first, the editor is deleted while its processor
        // still exists, and resources are released before the processor is destroyed. From then on
        // processorParameter returns null and render returns at once.
        stopListening();
        const auto result = AAX_CEffectParameters::uninitialize();

        deleteEditor();

        if (processor != nullptr)
            processor->releaseResources();

        processor.reset();
        return result;
    }
    // This closes the function try block, so the macro has to supply the catch part. Its argument
    // suits the function's return type: an error code here, nullptr for the creation procedures,
    // nothing for process.
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL getParameterName (AAX_CParamID id, AAX_IString* name) const override
    try
    {
        if (auto* p = processorParameter (id); p != nullptr && name != nullptr)
        {
            name->set (p->getName (1024).toRawUTF8());
            return AAX_SUCCESS;
        }

        return AAX_CEffectParameters::getParameterName (id, name);
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL getParameterNameOfLength (AAX_CParamID id, AAX_IString* name, int32_t limit) const override
    try
    {
        if (auto* p = processorParameter (id); p != nullptr && name != nullptr)
        {
            // A limit below 1 gives an empty name without asking the processor. The temporary
            // string lives until the end of the statement, so its raw pointer is valid during set.
            name->set (limit < 1 ? "" : p->getName (limit).toRawUTF8());
            return AAX_SUCCESS;
        }

        return AAX_CEffectParameters::getParameterNameOfLength (id, name, limit);
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL getParameterDefaultNormalizedValue (AAX_CParamID id, double* value) const override
    try
    {
        if (auto* p = processorParameter (id); p != nullptr && value != nullptr)
        {
            *value = p->getDefaultValue();
            return AAX_SUCCESS;
        }

        return AAX_CEffectParameters::getParameterDefaultNormalizedValue (id, value);
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL getParameterValueFromString (AAX_CParamID id, double* value, const AAX_IString& text) const override
    try
    {
        if (auto* p = processorParameter (id))
        {
            // The text is parsed by the processor's parameter and the result held to 0..1, so a
            // parser answering 1.2 yields 1.0. With a null value pointer the call still succeeds
            // and writes nothing.
            if (value != nullptr)
                *value = juce::jlimit (0.0f, 1.0f, p->getValueForText (juce::String::fromUTF8 (text.get())));

            return AAX_SUCCESS;
        }

        return AAX_CEffectParameters::getParameterValueFromString (id, value, text);
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL getParameterStringFromValue (AAX_CParamID id, double value, AAX_IString* text, int32_t limit) const override
    try
    {
        if (auto* p = processorParameter (id); p != nullptr && text != nullptr)
        {
            // The value is the normalised one, and the limit is passed on as the longest text
            // wanted.
            text->set (p->getText (static_cast<float> (value), limit).toRawUTF8());
            return AAX_SUCCESS;
        }

        return AAX_CEffectParameters::getParameterStringFromValue (id, value, text, limit);
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL getParameterNormalizedValue (AAX_CParamID id, double* value) const override
    try
    {
        // Read straight from the processor, so the answer can be newer than the parameter object's
        // copy, which catches up at the next followProcessor.
        if (auto* p = processorParameter (id); p != nullptr && value != nullptr)
        {
            *value = p->getValue();
            return AAX_SUCCESS;
        }

        return AAX_CEffectParameters::getParameterNormalizedValue (id, value);
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    // The host's update reaches the processor through its parameter setter; where the processor
    // keeps another value (its grid, or a value it refuses) the parameter object takes that one
    // and reports it to the host.
    AAX_Result ACF_CALL updateParameterNormalizedValue (AAX_CParamID id, double value) override
    try
    {
        // The base class goes first, and the processor is touched only if it accepted the update.
        // Ids without a processor parameter, such as the bypass, end here.
        const auto result = AAX_CEffectParameters::updateParameterNormalizedValue (id, value);

        if (auto* p = processorParameter (id); p != nullptr && result == AAX_SUCCESS)
        {
            // Clamped and narrowed to float before the comparison below, so rounding from double
            // to float does not by itself count as a different value. If a parameter with steps of
            // 0.25 is asked for 0.3 and keeps 0.25, the second base call moves the copy to 0.25.
            // Calling the base version there avoids recursing into this override.
            const auto asked = static_cast<float> (juce::jlimit (0.0, 1.0, value));
            p->setValue (asked);

            // Only a value the processor keeps differently (quantised) goes back to the host.
            if (const float kept = p->getValue(); kept != asked)
                AAX_CEffectParameters::updateParameterNormalizedValue (id, kept);
        }

        return result;
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL getParameterValueString (AAX_CParamID id, AAX_IString* text, int32_t limit) const override
    try
    {
        // Pending marks are applied first so that the text reflects the processor's current value.
        // The cast is needed because following clears marks and updates the copies, which a const
        // method could not do.
        const_cast<Instance*> (this)->followProcessor (false);
        return AAX_CEffectParameters::getParameterValueString (id, text, limit);
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL getNumberOfChanges (int32_t* changes) const override
    try
    {
        // Changes still waiting as marks are handed over first, so they are included in the count.
        const_cast<Instance*> (this)->followProcessor (false);
        return AAX_CEffectParameters::getNumberOfChanges (changes);
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL compareChunk (const AAX_SPlugInChunk* chunk, bool* equal) override
    try
    {
        // The comparison is against the copies, so they are brought up to date first.
        followProcessor (false);
        return AAX_CEffectParameters::compareChunk (chunk, equal);
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL fillFieldData (uint32_t fieldIndex, void* data, uint32_t size) const override
    try
    {
        // The field holds a pointer, so room for one pointer is enough, matching the size given
        // for it in describe.
        if (fieldIndex == privateData && data != nullptr && size >= sizeof (Instance*))
        {
            auto* self = const_cast<Instance*> (this);
            // Copies the pointer itself, not the object. process later dereferences the field once
            // to reach this instance.
            std::memcpy (data, &self, sizeof (self));
            return AAX_SUCCESS;
        }

        return AAX_CEffectParameters::fillFieldData (fieldIndex, data, size);
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    // The host's idle call (idleEntryPosition): runs what waits for the message thread, then
    // hands the processor's changes to the host.
    AAX_Result ACF_CALL hostEntry40 (void*) override
    try
    {
        // The loop is entered only on the message thread and only if a message manager already
        // exists; it is bounded by the idle slice. Running it before followProcessor lets changes
        // made by that work go out in the same idle call.
        if (auto* messages = juce::MessageManager::getInstanceWithoutCreating(); messages != nullptr && messages->isThisTheMessageThread())
            messages->runDispatchLoopUntil (idleSliceMs);

        followProcessor (false);
        return AAX_SUCCESS;
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    // Chunk index 1 is the processor's own state.
    AAX_Result ACF_CALL getNumberOfChunks (int32_t* count) const override
    try
    {
        if (count != nullptr)
            *count = 2;

        return AAX_SUCCESS;
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL getChunkIDFromIndex (int32_t index, uint32_t* chunkId) const override
    try
    {
        // Other indexes, including 0 for the controls chunk, are the base class's to answer.
        if (index != 1)
            return AAX_CEffectParameters::getChunkIDFromIndex (index, chunkId);

        if (chunkId != nullptr)
            *chunkId = stateChunkId;

        return AAX_SUCCESS;
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL getChunkSize (uint32_t chunkId, uint32_t* size) override
    try
    {
        if (chunkId != stateChunkId)
        {
            // The controls chunk is built from the copies, so pending processor changes must reach
            // them before it is measured; getChunk does the same before filling it.
            followProcessor (false);
            return AAX_CEffectParameters::getChunkSize (chunkId, size);
        }

        if (processor == nullptr)
            return AAX_ERROR_NOT_INITIALIZED;

        // Takes a fresh snapshot and keeps it for getChunk, which copies these bytes instead of
        // asking the processor again. A second capture could differ in length from the size the
        // host was told. Changes made between the two calls therefore wait for the next size
        // query.
        state.reset();
        processor->getStateInformation (state);

        if (size != nullptr)
            *size = static_cast<uint32_t> (state.getSize());

        return AAX_SUCCESS;
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL getChunk (uint32_t chunkId, AAX_SPlugInChunk* chunk) override
    try
    {
        if (chunkId != stateChunkId)
        {
            followProcessor (false);
            return AAX_CEffectParameters::getChunk (chunkId, chunk);
        }

        if (chunk == nullptr)
            return AAX_ERROR_NULL_ARGUMENT;

        // The state the size query measured: the host made room for exactly that. Without a
        // size query first there is nothing to hand over (a state is never empty).
        if (state.isEmpty() || chunk->dataSize < 0 || static_cast<size_t> (chunk->dataSize) < state.getSize())
            return AAX_ERROR_INCORRECT_CHUNK_SIZE;

        chunk->version = 1;
        std::memset (chunk->name, 0, sizeof (chunk->name));
        // The name was zeroed and one byte is held back, so it stays terminated whatever its
        // length.
        std::strncpy (chunk->name, "Orrinvale State", sizeof (chunk->name) - 1);
        // On entry this field is the room the host made; on return it is the number of bytes
        // written.
        chunk->dataSize = static_cast<int32_t> (state.getSize());
        std::memcpy (AAX::chunkData (chunk), state.getData(), state.getSize());
        return AAX_SUCCESS;
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    AAX_Result ACF_CALL setChunk (uint32_t chunkId, const AAX_SPlugInChunk* chunk) override
    try
    {
        if (chunkId != stateChunkId)
            return AAX_CEffectParameters::setChunk (chunkId, chunk);

        if (chunk == nullptr || chunk->dataSize <= 0 || processor == nullptr)
            return AAX_ERROR_MALFORMED_CHUNK;

        // The processor keeps its current state when this one is short or damaged.
        processor->setStateInformation (AAX::chunkData (chunk), chunk->dataSize);
        // All parameters are compared, not just marked ones, because restoring a state may change
        // values without a listener call. Those already equal are not reported.
        followProcessor (true);
        return AAX_SUCCESS;
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    void render (const Context& context)
    {
        if (processor == nullptr || context.outputs == nullptr || context.bufferLength == nullptr)
            return;

        // A negative length becomes 0 and anything above 1024 becomes 1024.
        const int samples = juce::jlimit (0, maximumBlockSize, *context.bufferLength);
        // This wraps the host's output channels without copying, so the processor writes directly
        // into them.
        juce::AudioBuffer<float> buffer (context.outputs, outputChannels, samples);
        midi.clear();

        if (context.midi != nullptr && context.midi->events != nullptr)
            for (uint32_t i = 0; i < context.midi->count; ++i)
            {
                const auto& e = context.midi->events[i];
                // Events of other lengths are skipped. Offsets are held inside the block: with 512
                // samples, an offset of 600 becomes 511; with 0 samples, the upper bound is held
                // at 0 instead of -1.
                if (e.size >= 1 && e.size <= 3)
                    midi.addEvent (e.bytes, static_cast<int> (e.size), juce::jlimit (0, juce::jmax (0, samples - 1), int (e.sampleOffset)));
            }

        // A missing bypass value counts as not bypassed; 0.5 and above bypasses. Either way the
        // processor gets the same buffer and events.
        if (context.bypass != nullptr && *context.bypass >= 0.5f)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);
    }

private:
    // Any thread, the audio thread among them: only marks what changed.
    void parameterValueChanged (int index, float) override
    {
        // Each of the first 64 parameters has its own bit, so index 5 sets 32. Higher indexes
        // share one flag that makes the next pass look at all parameters. Repeated changes to one
        // parameter merge, as only its latest value is read.
        if (index >= 0 && index < maskBits)
            changedParameters.fetch_or (uint64_t (1) << index, std::memory_order_release);
        else
            everyParameterChanged.store (true, std::memory_order_release);
    }

    // An editor's gesture: the host hears touch, the values, then release. On the message thread
    // (the host's user-interface thread here) it goes out at once, after the values so far;
    // from any other thread it waits for the next call from the host.
    void parameterGestureChanged (int index, bool starting) override
    {
        if (auto* messages = juce::MessageManager::getInstanceWithoutCreating(); messages != nullptr && messages->isThisTheMessageThread())
        {
            // Values set so far go out first. A touch therefore comes after older changes, and a
            // release comes after the last value of its gesture.
            followProcessor (false);
            tellHostOfGesture (index, starting);
            return;
        }

        if (index >= 0 && index < maskBits)
            (starting ? gesturesBegun : gesturesEnded).fetch_or (uint64_t (1) << index, std::memory_order_release);
    }

    void tellHostOfGesture (int index, bool starting)
    {
        if (auto* mirror = mParameterManager.getParameterAtIndex (index))
        {
            if (starting)
                AAX_CEffectParameters::touchParameter (mirror->identifier());
            else
                AAX_CEffectParameters::releaseParameter (mirror->identifier());
        }
    }

    template <typename Function>
    static void forEachMarked (uint64_t marked, Function&& f)
    {
        // Shifts the mask down and stops once no bits remain: 5, binary 101, calls f with 0 and 2.
        for (int i = 0; marked != 0; ++i, marked >>= 1)
            if ((marked & 1) != 0)
                f (i);
    }

    // A host that ends the instance before closing its editor: the editor goes first.
    void deleteEditor()
    {
        if (processor == nullptr)
            return;

        if (auto* editor = processor->getActiveEditor())
        {
            // JUCE expects the processor to be told before its editor is destroyed, or it would
            // still hold it as the active editor. Deleting it also nulls the editor object's
            // SafePointer, so that side will not delete it again.
            processor->editorBeingDeleted (editor);
            delete editor;
        }
    }

    void stopListening()
    {
        if (processor != nullptr)
            for (auto* source : processor->getParameters())
                source->removeListener (this);
    }

    // Host threads only: each parameter object that differs from its processor parameter takes
    // the processor's value through the host's road (reported to the host, counted as a change).
    void followProcessor (bool everyParameter)
    {
        // Gestures begun before these values and ended after them, as they came from the editor.
        const auto begun = gesturesBegun.exchange (0, std::memory_order_acquire);
        // Taken before the values are read. Whoever ended a gesture marked its values earlier, so
        // seeing the end here means those marks are visible to followValues and the release goes
        // out after them. An end that arrives later waits for the next call.
        const auto ended = gesturesEnded.exchange (0, std::memory_order_acquire);
        forEachMarked (begun, [this] (int i) { tellHostOfGesture (i, true); });
        followValues (everyParameter);
        forEachMarked (ended, [this] (int i) { tellHostOfGesture (i, false); });
    }

    void followValues (bool everyParameter)
    {
        // Marks are cleared before the values are read. A change arriving during the loop sets its
        // bit again and is picked up next time, at worst as a value already equal.
        const auto marked = changedParameters.exchange (0, std::memory_order_acquire);
        // The exchange stands on the left so that it always runs. With the operands swapped, a
        // true argument would skip it and leave the flag set for another full pass.
        everyParameter = everyParameterChanged.exchange (false, std::memory_order_acquire) || everyParameter;

        if (processor == nullptr || (marked == 0 && ! everyParameter))
            return;

        const auto& parameters = processor->getParameters();

        for (int i = 0; i < parameters.size(); ++i)
        {
            // With a mask of 4 only index 2 gets past this. The range test comes before the shift
            // because shifting a 64-bit value by 64 or more is undefined.
            if (! everyParameter && (i >= maskBits || (marked & (uint64_t (1) << i)) == 0))
                continue;

            auto* mirror = mParameterManager.getParameterAtIndex (i);
            const double value = parameters[i]->getValue();

            // The base version is called because the value came from the processor and need not be
            // set on it again. Equal values are skipped so that they do not count as changes.
            if (mirror != nullptr && mirror->getNormalizedValue() != value)
                AAX_CEffectParameters::updateParameterNormalizedValue (mirror->identifier(), value);
        }
    }

    juce::AudioProcessorParameter* processorParameter (AAX_CParamID id) const
    {
        if (processor == nullptr)
            return nullptr;

        const auto index = mParameterManager.getParameterIndex (id);
        const auto& parameters = processor->getParameters();
        // The upper bound excludes parameters added after the processor's own, such as the master
        // bypass.
        return index >= 0 && index < parameters.size() ? parameters[index] : nullptr;
    }

    // The number of bits in each atomic mask; raising it needs wider masks too.
    static constexpr int maskBits = 64;

    // Declared before the processor so that it is destroyed after it: JUCE has to stay initialised
    // while the processor goes down.
    juce::ScopedJuceInitialiser_GUI juceLibrary;
    std::atomic<uint64_t> changedParameters { 0 };
    std::atomic<bool> everyParameterChanged { false };
    std::atomic<uint64_t> gesturesBegun { 0 }, gesturesEnded { 0 };
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::MidiBuffer midi;
    // The snapshot taken by the last state size query, which getChunk hands out.
    juce::MemoryBlock state;
};

// The editor object: builds the processor's editor into the host's native window (container
// type 3), tells the host its size and removes it when the container goes. The host calls it on
// its user-interface thread, the message thread here.
class Editor : public AAX_CEffectGUI, private juce::ComponentListener
{
public:
    ~Editor() override { removeEditor(); }

    void createViewContents() override {}

    void createViewContainer() override
    {
        // A repeated call starts afresh, without leaving the earlier editor in a previous window.
        removeEditor();

        if (getViewContainerType() != nativeWindowContainer || getViewContainerPointer() == nullptr)
            return;

        auto* processor = findProcessor();

        if (processor == nullptr)
            return;

        // Returns the processor's active editor if it already has one, otherwise a new one.
        editor = processor->createEditorIfNeeded();

        if (editor == nullptr)
            return;

        editor->setOpaque (true);
        editor->setVisible (true);
        // Passing the host's window as the native parent embeds the editor in it instead of
        // opening a separate window.
        editor->addToDesktop (0, getViewContainerPointer());
        editor->addComponentListener (this);
        // The editor had its size before the listener was added, so the first size has to be sent
        // explicitly.
        askHostForEditorSize();
    }

    void deleteViewContainer() override { removeEditor(); }

    AAX_Result ACF_CALL getViewSize (AAX_Point* size) const override
    try
    {
        // Without an editor the size is left as it was and the call still succeeds, which is why
        // askHostForEditorSize checks the editor itself.
        if (size != nullptr && editor != nullptr)
        {
            size->vert = static_cast<float> (editor->getHeight());
            size->horz = static_cast<float> (editor->getWidth());
        }

        return AAX_SUCCESS;
    }
    AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

    static constexpr int32_t nativeWindowContainer = 3;

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            askHostForEditorSize();
    }

    void askHostForEditorSize()
    {
        AAX_Point size;

        if (auto* container = getViewContainer(); container != nullptr && getViewSize (&size) == AAX_SUCCESS && editor != nullptr)
            container->requestViewSize (&size);
    }

    juce::AudioProcessor* findProcessor()
    {
        auto* parameters = getEffectParameters();
        void* found = nullptr;

        if (parameters == nullptr || parameters->QueryInterface (processorInterfaceId, &found) != ACF::ok || found == nullptr)
            return nullptr;

        parameters->Release(); // the host's reference keeps it alive while this editor exists
        // This cast is correct only because innerQueryInterface stores a juce::AudioProcessor
        // pointer in the void pointer; both ends must keep using exactly that type.
        return static_cast<juce::AudioProcessor*> (found);
    }

    void removeEditor()
    {
        // Null when no editor was built, or when the parameter object has already deleted it, so
        // calling this repeatedly is harmless.
        if (editor == nullptr)
            return;

        // The listener goes first so that nothing during the teardown can ask the host for a new
        // size.
        editor->removeComponentListener (this);

        if (auto* owner = editor->getAudioProcessor())
            owner->editorBeingDeleted (editor);

        delete editor.getComponent();
    }

    juce::ScopedJuceInitialiser_GUI juceLibrary;
    // Null once the parameter object has deleted it with its processor.
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
};

namespace
{
void* createParameters()
try
{
    auto* object = new Instance();
    object->AddRef();
    // Converted to the interface before becoming void, since with several base classes the
    // interface's address can differ from the object's. The added reference belongs to the caller.
    return static_cast<AAX_IACFEffectParameters*> (object);
}
AAX_HOST_CALL_FAILURE (nullptr)

void* createEditor()
try
{
    auto* object = new Editor();
    object->AddRef();
    return static_cast<AAX_IACFEffectGUI*> (object);
}
AAX_HOST_CALL_FAILURE (nullptr)

void process (Context* const* first, const void* end)
try
{
    // The end pointer is one past the last context and arrives untyped. Null contexts and those
    // whose private data is not filled in are skipped, and the rest still render.
    for (auto* const* c = first; c != static_cast<Context* const*> (end); ++c)
        if (*c != nullptr && (*c)->privateData != nullptr && *(*c)->privateData != nullptr)
            (*(*c)->privateData)->render (**c);
}
AAX_HOST_CALL_FAILURE()

AAX_Result describe (AAX_ICollection& collection)
{
    if (auto* host = collection.descriptionHost())
        delete host->acquireFeatureInfo (AAX::Ids::describedFeature);

    auto* effect = collection.createEffectDescriptor();

    if (effect == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    auto* component = effect->createComponentDescriptor();

    if (component == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    // The field numbers must match the order of the pointers in Context, since render reads them
    // by member: outputs is 0 and private data is 4.
    component->addAudioOutputField (audioOutputs);
    component->addBufferLengthField (bufferLength);
    component->addMidiNode (midiNode, midiNodeKind, "Orrinvale", allMidiChannels);
    component->addDataPortField (bypassPort, sizeof (float), 0);
    component->addPrivateDataField (privateData, sizeof (Instance*), 0);

    uint32_t procId = 0;
    auto* properties = component->createPropertyMap();
    component->addNativeProcessProc (reinterpret_cast<void*> (&process), properties, nullptr, nullptr, &procId);
    effect->registerComponent (component);

    effect->appendName (packageName);
    // The host tells the two creation procedures apart by these selectors, so each must stay
    // paired with its own function.
    effect->registerProcPointer (reinterpret_cast<void*> (&createParameters), createEffectParameters);
    effect->registerProcPointer (reinterpret_cast<void*> (&createEditor), createEffectGUI);

    if (const auto r = collection.registerEffect (effectId, effect); r != AAX_SUCCESS)
        return r;

    collection.storeManufacturerName (manufacturerName);
    collection.appendPackageName (packageName);
    collection.appendPackageName (packageName);
    collection.storePackageVersion (packageVersion);
    return AAX_SUCCESS;
}

// The host asks for the description only after loading the library, when this has run.
const bool descriptionInstalled = []
{
    AAX::setDescriptionEntry (&describe);
    return true;
}();
} // namespace
} // namespace OrrinvaleAAX
