// The processor an instance's component, controller and views share, and what a host reads of it:
// its parameters under the ids hosts keep in their sessions, its units and programs, the MIDI
// controllers it reads. Its notifications reach the host through the controller, on the message
// thread; values it reports elsewhere wait for the next block to hand them over.

#include "plugin/vst3/Vst3Client.h"
#include "platform/ThreadSlot.h"

#include <algorithm>
#include <chrono>

namespace OrrinvaleVST3
{
namespace
{
// What a thread is doing for the host, in keys of ours, not thread-local storage: a library's TLS
// block is malloc'ed for a thread at its first touch, which may be the audio thread's, inside a
// block that applies the host's automation (platform/ThreadSlot.h).
platform::ThreadSlot settingFromHostSlot, restoringSlot;

// The thread setting a value for the host: the processor's notification of it is the host's own.
bool settingFromHost() noexcept { return settingFromHostSlot.get() != nullptr; }

struct SettingFromHost
{
    SettingFromHost() noexcept : previous (settingFromHostSlot.get()) { settingFromHostSlot.set (&settingFromHostSlot); }
    ~SettingFromHost() { settingFromHostSlot.set (previous); }
    void* const previous;
};

bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

const Instance* Instance::restoringOnThisThread() noexcept { return static_cast<const Instance*> (restoringSlot.get()); }

Instance::Restoring::Restoring (const Instance& instance) noexcept : previous (restoringOnThisThread())
{
    restoringSlot.set (const_cast<Instance*> (&instance));
}

Instance::Restoring::~Restoring() { restoringSlot.set (const_cast<Instance*> (previous)); }

Instance::Instance() : processor (juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_VST3))
{
    processSetup = dynamic_cast<AudioPluginInstanceExtendedProcessSetup*> (processor.get());
    droppedMidi = dynamic_cast<AudioPluginInstanceExtendedDroppedMidi*> (processor.get());
    audioThread = dynamic_cast<AudioPluginInstanceExtendedAudioThread*> (processor.get());
    programParameter = dynamic_cast<AudioPluginInstanceExtendedProgramParameter*> (processor.get());
    midiControllers = dynamic_cast<AudioPluginInstanceExtendedMidiControllers*> (processor.get());

    groups = processor->getParameterTree().getSubgroups (true);
    buildParameters();

    processor->addListener (this);

    if (ownedBypass != nullptr)
        ownedBypass->addListener (this);

    OrrinvaleClient::ModuleRuntime::objectMade();
}

// Where the last holder let go: not on a thread that plays blocks, where nothing of ours ends.
void Instance::end()
{
    endGate.close ([this] { endInTurn(); }, false, ! BlockThreads::isBlockThread (platform::currentThreadIdentity()));
}

// In a turn of the message thread's, the processor stops telling us anything, and no delivery of
// ours runs beside that or comes after it; where none came within the bound (a delivery held in the
// host), on the gate's thread once one comes. The processor goes outside the turn: its threads
// stopped and joined are much of an instance's end.
void Instance::endInTurn()
{
    {
        const MessageThreadExclusion exclusion;

        if (! exclusion)
        {
            endGate.handOverAgain ([this] { endInTurn(); });
            return;
        }

        processor->removeListener (this);

        if (ownedBypass != nullptr)
            ownedBypass->removeListener (this);

        cancelPendingUpdate();
    }

    delete this;
}

Instance::~Instance() { processor = nullptr; }

//==============================================================================
void Instance::buildParameters()
{
    processorParameters.update (*processor, false);

    bypass = processor->getBypassParameter();

    // VST3 hosts expect a bypass parameter: one of ours where the processor has none, saved in the
    // state's trailer.
    if (bypass == nullptr)
    {
        ownedBypass = std::make_unique<juce::AudioParameterBool> ("byps", "Bypass", false);
        bypass = ownedBypass.get();
    }

    const auto bypassListed = processorParameters.contains (processor->getBypassParameter());

    for (auto* parameter : processorParameters)
    {
        HostParameter p;
        p.parameter = parameter;
        p.id = (Vst::ParamID) juce::LegacyAudioParameter::getParamID (parameter, false).hashCode();

        if (parameter == bypass)
        {
            p.kind = HostParameter::Kind::bypass;
            // The id the bypass always had when the processor brings it.
        }

        parameters.push_back (p);
    }

    if (! bypassListed)
    {
        HostParameter p;
        p.parameter = bypass;
        p.kind = HostParameter::Kind::bypass;
        p.id = processorParameters.isUsingManagedParameters() ? bypassId : (Vst::ParamID) parameters.size();
        parameters.push_back (p);
    }

    reportedCount = parameters.size();
    reported = std::make_unique<std::atomic<float>[]> (reportedCount);
    reportedFlags = std::make_unique<std::atomic<bool>[]> (reportedCount);

    if (processor->getNumPrograms() > 1)
    {
        HostParameter p;
        p.kind = HostParameter::Kind::program;
        p.id = programId;
        parameters.push_back (p);
    }

    // One parameter for each channel a controller is read as, in the order of channels and
    // controllers; a controller the processor does not read has none.
    for (auto& channel : midiMapping)
        channel.fill (Vst::kNoParamId);

    for (int channel = 0; channel < midiChannels; ++channel)
    {
        for (int controller = 0; controller < Vst::kCountCtrlNumber; ++controller)
        {
            auto readAs = channel;

            if (midiControllers != nullptr)
            {
                // VST3 numbers the two messages that are not controllers after MIDI's 128.
                const auto asked = controller == Vst::kAfterTouch  ? AudioPluginInstanceExtendedMidiControllers::channelPressure
                                   : controller == Vst::kPitchBend ? AudioPluginInstanceExtendedMidiControllers::pitchBend
                                   : controller < 128              ? controller
                                                                   : -1;
                readAs = asked < 0 ? -1 : midiControllers->getControllerChannelReadAs (channel, asked);
            }

            if (readAs < 0)
                continue;

            if (readAs >= midiChannels)
                readAs = channel;

            const auto id = firstMidiControllerId + (Vst::ParamID) (readAs * Vst::kCountCtrlNumber + controller);
            midiMapping[(size_t) channel][(size_t) controller] = id;

            const auto known = std::any_of (parameters.begin(), parameters.end(), [id] (const HostParameter& p) { return p.id == id; });

            if (known)
                continue;

            HostParameter p;
            p.kind = HostParameter::Kind::midiController;
            p.id = id;
            p.channel = readAs;
            p.controller = controller;
            parameters.push_back (p);
        }
    }

    for (size_t i = 0; i < parameters.size(); ++i)
        indexById.emplace_back (parameters[i].id, (int) i);

    std::sort (indexById.begin(), indexById.end());
}

int Instance::indexOf (Vst::ParamID id) const noexcept
{
    const auto found = std::lower_bound (indexById.begin(), indexById.end(), std::make_pair (id, -1));
    return found != indexById.end() && found->first == id ? found->second : -1;
}

Vst::ParamID Instance::midiControllerParameter (int channel, int controller) const noexcept
{
    if (! juce::isPositiveAndBelow (channel, midiChannels) || ! juce::isPositiveAndBelow (controller, (int) Vst::kCountCtrlNumber))
        return Vst::kNoParamId;

    return midiMapping[(size_t) channel][(size_t) controller];
}

// Programs 0..last share 0..1 equally, the last one's share closed at 1. A program's own value,
// program / last, lies inside its share (the last one's is 1), so that a host that stores it, in
// float too, comes back to the same program.
int Instance::programFor (double normalised, int last) noexcept
{
    last = juce::jmax (0, last);
    return juce::jmin (last, (int) (limit (normalised) * (last + 1)));
}

double Instance::normalisedFor (double program, int last) noexcept { return limit (program / juce::jmax (1, last)); }

// Set without JUCE's notification, which takes the parameter's listener lock, held by the message
// thread while it tells the host of that parameter: a block would wait for the host's answer. The
// processor's listeners are the clients', which tell a host nothing of its own value; a value the
// processor keeps otherwise it marks for its announcer, which tells the host from the message thread.
void Instance::setFromHost (juce::AudioProcessorParameter& parameter, float value)
{
    if (parameter.getValue() == value)
        return;

    // Whatever the processor tells on this thread meanwhile is the host's own doing.
    const SettingFromHost setting;
    parameter.setValue (value);
}

//==============================================================================
// Units: the root, which holds the program list, and the processor's parameter groups.
Vst::UnitID Instance::unitOf (const juce::AudioProcessorParameter* parameter) const
{
    const auto* group =
        parameter != nullptr
            ? processor->getParameterTree().getGroupsForParameter (const_cast<juce::AudioProcessorParameter*> (parameter)).getLast()
            : nullptr;

    if (group == nullptr || group->getParent() == nullptr)
        return Vst::kRootUnitId;

    return (Vst::UnitID) (group->getID().hashCode() & 0x7fffffff);
}

tresult Instance::getUnitInfo (int32 index, Vst::UnitInfo& info) const
{
    if (index == 0)
    {
        info.id = Vst::kRootUnitId;
        info.parentUnitId = Vst::kNoParentUnitId;
        info.programListId = processor->getNumPrograms() > 0 ? (Vst::ProgramListID) programId : Vst::kNoProgramListId;
        copyText (info.name, "Root Unit");
        return kResultTrue;
    }

    if (index < 1 || index > groups.size())
        return kResultFalse;

    const auto* group = groups[index - 1];
    const auto unitOfGroup = [] (const juce::AudioProcessorParameterGroup* g)
    { return g == nullptr || g->getParent() == nullptr ? Vst::kRootUnitId : (Vst::UnitID) (g->getID().hashCode() & 0x7fffffff); };

    info.id = unitOfGroup (group);
    info.parentUnitId = unitOfGroup (group->getParent());
    info.programListId = Vst::kNoProgramListId;
    copyText (info.name, group->getName());
    return kResultTrue;
}

tresult Instance::getProgramListInfo (int32 index, Vst::ProgramListInfo& info) const
{
    if (index != 0 || processor->getNumPrograms() <= 0)
        return kResultFalse;

    info.id = (Vst::ProgramListID) programId;
    info.programCount = (int32) processor->getNumPrograms();
    copyText (info.name, "Factory Presets");
    return kResultTrue;
}

tresult Instance::getProgramName (Vst::ProgramListID list, int32 index, Vst::String128 name) const
{
    if (name == nullptr)
        return kInvalidArgument;

    if (list != (Vst::ProgramListID) programId || ! juce::isPositiveAndBelow ((int) index, processor->getNumPrograms()))
    {
        name[0] = 0;
        return kResultFalse;
    }

    copyText (name, processor->getProgramName ((int) index));
    return kResultTrue;
}

//==============================================================================
void Instance::link (Controller* controller)
{
    const std::lock_guard<std::mutex> sl (linksLock);

    for (const auto& l : links)
        if (l->controller == controller)
            return;

    links.push_back (std::make_shared<Link> (controller));
}

namespace
{
thread_local const Controller* tellingNow = nullptr;
}

void Instance::unlink (const Controller* controller)
{
    std::shared_ptr<Link> removed;

    {
        const std::lock_guard<std::mutex> sl (linksLock);

        for (auto i = links.begin(); i != links.end(); ++i)
        {
            if ((*i)->controller == controller)
            {
                removed = *i;
                links.erase (i);
                break;
            }
        }
    }

    if (removed == nullptr)
        return;

    // Either the telling sees the mark, or this sees its count.
    removed->removed.store (true, std::memory_order_seq_cst);

    if (tellingNow == controller)
        return;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (core::HostCallGate::closeWaitBoundMs);

    if (! removed->left.waitWhile ([&] { return removed->telling.load (std::memory_order_seq_cst) > 0; }, deadline))
        juce::Logger::writeToLog ("A VST3 controller went while the instrument was still telling it of a change after "
                                  + juce::String (core::HostCallGate::closeWaitBoundMs) + " ms");
}

// On the message thread: false where no controller is linked. A controller told may end the
// instance from inside (a host closing it in its notification): nothing of the instance is read
// after the first telling.
template <typename Tell>
bool Instance::tellLinked (Tell&& tell)
{
    if (! isMessageThread())
        return false;

    std::vector<std::shared_ptr<Link>> now;

    {
        const std::lock_guard<std::mutex> sl (linksLock);
        now = links;
    }

    for (const auto& l : now)
    {
        l->telling.fetch_add (1, std::memory_order_seq_cst);

        if (! l->removed.load (std::memory_order_seq_cst))
        {
            const auto* previous = std::exchange (tellingNow, l->controller);
            tell (*l->controller);
            tellingNow = previous;
        }

        if (l->telling.fetch_sub (1, std::memory_order_seq_cst) == 1)
            l->left.notify();
    }

    return ! now.empty();
}

void Instance::report (int index, float value) noexcept
{
    if (! juce::isPositiveAndBelow (index, (int) reportedCount))
        return;

    reported[(size_t) index].store (value, std::memory_order_relaxed);
    reportedFlags[(size_t) index].store (true, std::memory_order_release);
}

// A value the host set, or the restore's own, is not told back; on the message thread the
// controller tells the host at once, elsewhere the next block hands it over.
void Instance::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    if (settingFromHost() || restoringOnThisThread() == this)
        return;

    if (! tellLinked ([&] (Controller& c) { c.processorValueChanged (index, value); }))
        report (index, value);
}

void Instance::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (restoringOnThisThread() != this)
        tellLinked ([&] (Controller& c) { c.processorGesture (index, true); });
}

void Instance::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (restoringOnThisThread() != this)
        tellLinked ([&] (Controller& c) { c.processorGesture (index, false); });
}

// Told on another thread, the change waits for the message thread.
void Instance::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (isMessageThread())
    {
        tellLinked ([&] (Controller& c) { c.processorChanged (details); });
        return;
    }

    const auto bits = (details.latencyChanged ? latencyBit : 0) | (details.parameterInfoChanged ? parameterInfoBit : 0)
                      | (details.programChanged ? programBit : 0) | (details.nonParameterStateChanged ? stateBit : 0);
    pendingChanges.fetch_or (bits);
    triggerAsyncUpdate();
}

void Instance::handleAsyncUpdate()
{
    const auto bits = pendingChanges.exchange (0);

    if (bits == 0)
        return;

    const auto details = ChangeDetails()
                             .withLatencyChanged ((bits & latencyBit) != 0)
                             .withParameterInfoChanged ((bits & parameterInfoBit) != 0)
                             .withProgramChanged ((bits & programBit) != 0)
                             .withNonParameterStateChanged ((bits & stateBit) != 0);
    tellLinked ([&] (Controller& c) { c.processorChanged (details); });
}

void Instance::parameterValueChanged (int, float value)
{
    const auto index = (int) processorParameters.size();

    if (settingFromHost() || restoringOnThisThread() == this)
        return;

    if (! tellLinked ([&] (Controller& c) { c.processorValueChanged (index, value); }))
        report (index, value);
}

void Instance::parameterGestureChanged (int, bool starting)
{
    if (restoringOnThisThread() != this)
        tellLinked ([&] (Controller& c) { c.processorGesture ((int) processorParameters.size(), starting); });
}

//==============================================================================
juce::AudioProcessor* ViewHold::processorForView() noexcept
{
    const std::lock_guard<std::mutex> sl (lock);
    return instance != nullptr && ! letGoOf ? &instance->getProcessor() : nullptr;
}

void ViewHold::letGo() noexcept
{
    const std::lock_guard<std::mutex> sl (lock);
    letGoOf = true;
}
} // namespace OrrinvaleVST3
