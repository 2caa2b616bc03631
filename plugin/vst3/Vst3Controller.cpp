// The controller a VST3 host holds: the parameters as hosts have always listed them (the
// processor's, the bypass, the program list's parameter, the MIDI controllers the instrument reads),
// their values and texts, the program list, the MIDI mapping, and what the host is told: the
// processor's edits and gestures, the program it plays, a state to read again. It is told by the
// instance on the message thread, and calls the host from there only, never inside a host's call
// but for the values a program change or an edit sets, as JUCE's client always did.

#include "plugin/vst3/Vst3Client.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace OrrinvaleVST3
{
namespace
{
thread_local const Controller* ownCallOnThisThread = nullptr;

constexpr int latencyBit = 1, parameterInfoBit = 2, programBit = 4, stateBit = 8;
} // namespace

OwnCallIntoHost::OwnCallIntoHost (const Controller& c) noexcept : previous (std::exchange (ownCallOnThisThread, &c)) {}
OwnCallIntoHost::~OwnCallIntoHost() { ownCallOnThisThread = previous; }
bool OwnCallIntoHost::isInside (const Controller& c) noexcept { return ownCallOnThisThread == &c; }

Controller::Controller() = default;

// The last release's end, once no other call is in flight: what the host handed over is let go of
// at once (nothing calls the host once its release returned); the controller's update is cancelled
// in a turn of the message thread's, so that no delivery of ours runs beside that or comes after
// it. Where none came within the bound (a delivery held in the host), the rest goes on the gate's
// thread once one comes, and the instance this may hold last goes there with it: its own end would
// wait for the same turn here once more.
void Controller::end()
{
    auto linked = endLinked();

    {
        const MessageThreadExclusion exclusion;

        if (! exclusion)
        {
            gate.handOverAgain ([this, linked] { end(); });
            return;
        }

        cancelPendingUpdate();
    }

    linked = nullptr;
    delete this;
}

tresult PLUGIN_API Controller::queryInterface (const TUID iid, void** object)
{
    if (object == nullptr)
        return kInvalidArgument;

    *object = nullptr;

    // Counted on the gate like any call that reads the instance: a close's end may be letting go of it.
    if (const core::HostCallGate::Call call (gate); call)
        if (const auto current = currentInstance())
            if (auto* extensions = dynamic_cast<juce::VST3ClientExtensions*> (&current->getProcessor()))
                if (extensions->queryIEditController (iid, object) == kResultOk && *object != nullptr)
                    return kResultOk;

    *object = nullptr;
    Steinberg::FUnknown* found = nullptr;

    if (sameIid (iid, Steinberg::FUnknown_iid) || sameIid (iid, Steinberg::IPluginBase_iid) || sameIid (iid, Vst::IEditController_iid)
        || sameIid (iid, controllerLinkIid))
        found = static_cast<Vst::IEditController*> (this);
    else if (sameIid (iid, Vst::IEditController2_iid))
        found = static_cast<Vst::IEditController2*> (this);
    else if (sameIid (iid, Vst::IMidiMapping_iid))
        found = static_cast<Vst::IMidiMapping*> (this);
    else if (sameIid (iid, Vst::IUnitInfo_iid))
        found = static_cast<Vst::IUnitInfo*> (this);
    else if (sameIid (iid, Vst::IConnectionPoint_iid))
        found = static_cast<Vst::IConnectionPoint*> (this);
    else if (sameIid (iid, Vst::ChannelContext::IInfoListener_iid))
        found = static_cast<Vst::ChannelContext::IInfoListener*> (this);

    if (found == nullptr)
        return kNoInterface;

    addRef();
    *object = found;
    return kResultOk;
}

uint32 PLUGIN_API Controller::release()
{
    // Not ended on a thread that plays blocks of the module (a host's audio thread): the gate's
    // thread deletes it, and with it the instance it may hold last.
    return releaseReference (
        [this]
        {
            const auto onBlockThread = BlockThreads::isBlockThread (platform::currentThreadIdentity());
            gate.close ([this] { end(); }, ! onBlockThread && mayWaitHere(), ! onBlockThread);
        });
}

//==============================================================================
tresult PLUGIN_API Controller::initialize (Steinberg::FUnknown* context)
try
{
    return initializeWith (context, [] {});
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// The end waits for the calls of other threads (or is left to the gate's thread); the parameters
// stay, so that a controller initialized again lists them as before.
tresult PLUGIN_API Controller::terminate()
try
{
    return terminateWith (*this,
                          [this]
                          {
                              // From here on its parameters answer nothing until it is initialized again. Its end
                              // (the instance it may hold last) is not run on a thread that plays blocks.
                              initialized = false;
                              return BlockThreads::isBlockThread (platform::currentThreadIdentity());
                          });
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// What a connection and the host's handler began: the processor stops telling us, the host's
// objects are let go, the views show nothing more. Returns the instance it was linked to, for the
// caller to let go of where it ends.
std::shared_ptr<Instance> Controller::endLinked()
{
    // No other thread's call is in flight (the gate's close waited for them), and no read of this
    // thread's is held across the call into the host that closed: none holds the instance.
    std::shared_ptr<Instance> going;
    std::vector<std::shared_ptr<Instance>> replacedGoing;

    {
        const std::lock_guard<std::mutex> sl (holdLock);
        linkedInstance.store (nullptr, std::memory_order_seq_cst);
        going = std::move (instance);

        if (instanceReads.load (std::memory_order_seq_cst) == 0)
            replacedGoing.swap (replaced);
    }

    if (going != nullptr)
        going->unlink (this);

    listening = false;

    if (auto hold = std::atomic_exchange (&viewHold, std::shared_ptr<ViewHold>()))
        hold->letGo();

    handler.replace (nullptr);

    letGoOfHostContext();
    return going;
}

//==============================================================================
// Connections: directly to our component, or through a host's proxy by its message.
tresult Controller::linkTo (const std::shared_ptr<Instance>& newInstance)
try
{
    const core::HostCallGate::Call call (gate);

    if (! call || newInstance == nullptr)
        return kResultFalse;

    {
        const auto current = currentInstance();

        if (current.get() == newInstance.get() && listening)
            return kResultOk;

        if (current != nullptr && current.get() != newInstance.get())
            current->unlink (this);
    }

    if (parameterCount.load (std::memory_order_acquire) == 0)
        makeParameters (*newInstance);

    holdInstance (newInstance);
    std::atomic_store (&viewHold, std::make_shared<ViewHold> (newInstance));
    lastLatency = newInstance->getProcessor().getLatencySamples();

    // Listening last: everything above comes before the first notification that reaches us.
    newInstance->link (this);
    listening = true;
    return kResultOk;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// Publishes the instance a connection links, and lets go of those it replaced once no read holds
// them: a read counted after the store reads the new one, so none counted then means none holds
// an older one.
void Controller::holdInstance (std::shared_ptr<Instance> next)
{
    std::vector<std::shared_ptr<Instance>> goes;

    {
        const std::lock_guard<std::mutex> sl (holdLock);
        linkedInstance.store (next.get(), std::memory_order_seq_cst);

        if (instance != nullptr && instance != next)
            replaced.push_back (std::move (instance));

        instance = std::move (next);

        if (instanceReads.load (std::memory_order_seq_cst) == 0)
            goes.swap (replaced);
    }
}

std::shared_ptr<Instance> Controller::holdOfInstance() const
{
    const std::lock_guard<std::mutex> sl (holdLock);
    return instance;
}

tresult PLUGIN_API Controller::connect (Vst::IConnectionPoint* other)
try
{
    const core::HostCallGate::Call call (gate);

    if (! call || other == nullptr)
        return kResultFalse;

    void* ours = nullptr;

    if (other->queryInterface (componentLinkIid, &ours) == kResultOk && ours != nullptr)
    {
        auto* component = static_cast<Component*> (static_cast<Vst::IComponent*> (static_cast<Steinberg::FUnknown*> (ours)));
        const auto answer = linkTo (component->getInstance());
        component->release();
        return answer;
    }

    // A host's proxy: the component's message comes through it.
    return kResultOk;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// The processor stays heard until the terminate, as hosts rely on (a program picked through the
// controller after the component went is told): a connection again to the same component adds
// nothing, one to another component listens to that one instead.
tresult PLUGIN_API Controller::disconnect (Vst::IConnectionPoint* other) { return answerCounted (other); }

tresult PLUGIN_API Controller::notify (Vst::IMessage* message)
try
{
    const core::HostCallGate::Call call (gate);

    if (! call || message == nullptr)
        return kResultFalse;

    const auto* id = message->getMessageID();
    Steinberg::int64 address = 0;

    if (id == nullptr || std::strcmp (id, componentMessageId) != 0 || message->getAttributes() == nullptr
        || message->getAttributes()->getInt (componentMessageId, address) != kResultOk)
        return kResultFalse;

    auto found = Component::instanceOfLiveComponent (address);
    return found != nullptr ? linkTo (found) : kResultFalse;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

//==============================================================================
// Each parameter starts at the value the processor holds, and reports it as its default: what the
// instance starts with.
void Controller::makeParameters (const Instance& source)
{
    auto& processor = source.getProcessor();
    const auto& list = source.getParameters();

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& from = list[i];
        auto p = std::make_unique<Parameter>();
        p->kind = from.kind;
        p->index = i;

        auto& info = p->info;
        info.id = from.id;
        info.unitId = Vst::kRootUnitId;

        switch (from.kind)
        {
            case HostParameter::Kind::plain:
            case HostParameter::Kind::bypass:
            {
                auto& parameter = *from.parameter;
                copyText (info.title, parameter.getName (128));
                copyText (info.shortTitle, parameter.getName (8));
                copyText (info.units, parameter.getLabel());

                const auto steps = parameter.getNumSteps();
                info.stepCount = parameter.isDiscrete() && steps > 0 && steps < 0x7fffffff ? steps - 1 : 0;
                info.unitId = source.unitOf (&parameter);

                const auto isMeter = (((unsigned int) parameter.getCategory() & 0xffff0000) >> 16) == 2;
                info.flags = isMeter ? Vst::ParameterInfo::kIsReadOnly : (parameter.isAutomatable() ? Vst::ParameterInfo::kCanAutomate : 0);

                if (from.kind == HostParameter::Kind::bypass)
                    info.flags |= Vst::ParameterInfo::kIsBypass;

                info.defaultNormalizedValue = Instance::limit ((double) parameter.getValue());
                break;
            }

            case HostParameter::Kind::program:
                copyText (info.title, "Program");
                copyText (info.shortTitle, "Program");
                info.stepCount = processor.getNumPrograms() - 1;
                info.defaultNormalizedValue = Instance::normalisedFor (processor.getCurrentProgram(), info.stepCount);
                // Not automatable: a block's points of it are ignored, a program is picked off the
                // audio thread only.
                info.flags = Vst::ParameterInfo::kIsProgramChange;
                break;

            case HostParameter::Kind::midiController:
                copyText (info.title, "MIDI CC " + juce::String (from.channel) + "|" + juce::String (from.controller));
                // No control of the instrument's for a host to show: hosts reach it by its id,
                // through the MIDI mapping, when they pass a controller on.
                info.flags = Vst::ParameterInfo::kIsHidden;
                break;
        }

        p->value.store (info.defaultNormalizedValue, std::memory_order_relaxed);
        byId.emplace_back (info.id, p.get());
        parameters.push_back (std::move (p));
    }

    std::sort (byId.begin(), byId.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    parameterCount.store ((int32) parameters.size(), std::memory_order_release);
}

Controller::Parameter* Controller::find (Vst::ParamID id) const noexcept
{
    if (parameterCount.load (std::memory_order_acquire) == 0)
        return nullptr;

    const auto found = std::lower_bound (byId.begin(), byId.end(), id, [] (const auto& entry, Vst::ParamID v) { return entry.first < v; });
    return found != byId.end() && found->first == id ? found->second : nullptr;
}

int32 PLUGIN_API Controller::getParameterCount()
{
    const core::HostCallGate::Call call (gate);
    return call && initialized ? parameterCount.load (std::memory_order_acquire) : 0;
}

tresult PLUGIN_API Controller::getParameterInfo (int32 index, Vst::ParameterInfo& info)
try
{
    const core::HostCallGate::Call call (gate);

    if (! call)
        return kResultFalse;

    if (! initialized || ! juce::isPositiveAndBelow (index, parameterCount.load (std::memory_order_acquire)))
        return kInvalidArgument;

    info = parameters[(size_t) index]->info;
    return kResultOk;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// A MIDI controller's value as text: within 0..1, four decimals, whatever the locale. The program
// parameter's is the name of the program the value picks.
tresult PLUGIN_API Controller::getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text)
try
{
    const core::HostCallGate::Call call (gate);
    auto* p = call && initialized ? find (id) : nullptr;

    if (p == nullptr || text == nullptr)
        return kResultFalse;

    if (p->kind == HostParameter::Kind::midiController)
    {
        char number[32] {};
        platform::formatText (number, sizeof (number), "%.4f", Instance::limit (value));
        copyText (text, number);
        return kResultOk;
    }

    auto current = currentInstance();

    if (current == nullptr)
        return kResultFalse;

    if (p->kind == HostParameter::Kind::program)
    {
        copyText (text, current->getProcessor().getProgramName (Instance::programFor (value, p->info.stepCount)));
        return kResultOk;
    }

    auto* parameter = parameterOf (*p, *current);

    if (parameter == nullptr)
        return kResultFalse;

    copyText (text, juce::LegacyAudioParameter::isLegacy (parameter) ? parameter->getCurrentValueAsText()
                                                                     : parameter->getText ((float) value, 128));
    return kResultOk;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// A MIDI controller's text is a decimal number only, taken within 0..1.
tresult PLUGIN_API Controller::getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value)
try
{
    const core::HostCallGate::Call call (gate);
    auto* p = call && initialized ? find (id) : nullptr;

    if (p == nullptr || text == nullptr)
        return kResultFalse;

    const auto typed = textOf (text);

    if (p->kind == HostParameter::Kind::midiController)
    {
        const auto trimmed = typed.trim();
        const auto utf8 = trimmed.toStdString();
        double read = 0.0;

        const auto* end = platform::readNumber (utf8.c_str(), read, platform::NumberSyntax::c);

        if (! trimmed.containsAnyOf ("0123456789") || end == nullptr || *end != 0 || ! std::isfinite (read))
            return kResultFalse;

        value = Instance::limit (read);
        return kResultTrue;
    }

    auto current = currentInstance();

    if (current == nullptr)
        return kResultFalse;

    if (p->kind == HostParameter::Kind::program)
    {
        for (int i = 0; i < current->getProcessor().getNumPrograms(); ++i)
        {
            if (typed == current->getProcessor().getProgramName (i))
            {
                value = Instance::normalisedFor (i, p->info.stepCount);
                return kResultTrue;
            }
        }

        return kResultFalse;
    }

    auto* parameter = parameterOf (*p, *current);

    if (parameter == nullptr || juce::LegacyAudioParameter::isLegacy (parameter))
        return kResultFalse;

    value = parameter->getValueForText (typed);
    return kResultTrue;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

Vst::ParamValue PLUGIN_API Controller::normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value)
{
    const core::HostCallGate::Call call (gate);
    auto* p = call && initialized ? find (id) : nullptr;

    if (p != nullptr && p->kind == HostParameter::Kind::program)
        return Instance::programFor (value, p->info.stepCount);

    return value;
}

Vst::ParamValue PLUGIN_API Controller::plainParamToNormalized (Vst::ParamID id, Vst::ParamValue value)
{
    const core::HostCallGate::Call call (gate);
    auto* p = call && initialized ? find (id) : nullptr;

    if (p != nullptr && p->kind == HostParameter::Kind::program)
        return Instance::normalisedFor (value, p->info.stepCount);

    return value;
}

Vst::ParamValue PLUGIN_API Controller::getParamNormalized (Vst::ParamID id)
{
    const core::HostCallGate::Call call (gate);
    auto* p = call && initialized ? find (id) : nullptr;
    return p != nullptr ? p->value.load (std::memory_order_relaxed) : 0.0;
}

tresult PLUGIN_API Controller::setParamNormalized (Vst::ParamID id, Vst::ParamValue value)
try
{
    const core::HostCallGate::Call call (gate);
    auto* p = call && initialized ? find (id) : nullptr;

    if (p == nullptr)
        return kResultFalse;

    // A set from inside one of our calls into the host is the host setting back what it was told.
    setValue (*p, value, ! OwnCallIntoHost::isInside (*this));
    return kResultOk;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// Every set of the program parameter goes to the processor, saying whose it is (its program policy
// decides what it asks); any other value reaches the processor here while the host's transport
// stands, through blocks while it plays.
void Controller::setValue (Parameter& p, double value, bool hostsOwn)
{
    value = Instance::limit (value);
    auto current = currentInstance();

    if (p.kind == HostParameter::Kind::program)
    {
        if (current != nullptr)
        {
            auto& processor = current->getProcessor();
            const auto program = Instance::programFor (value, p.info.stepCount);

            if (current->programParameter != nullptr)
                current->programParameter->programParameterSet (program, hostsOwn);
            else if (program != processor.getCurrentProgram())
                processor.setCurrentProgram (program);
        }

        p.value.store (value, std::memory_order_relaxed);
        return;
    }

    if (p.value.exchange (value, std::memory_order_relaxed) == value || current == nullptr || p.kind == HostParameter::Kind::midiController)
        return;

    if (auto* parameter = parameterOf (p, *current); parameter != nullptr && ! current->hostPlays.load (std::memory_order_relaxed))
        Instance::setFromHost (*parameter, (float) value);
}

// The host hands the controller the component's state it restored: the values shown become the
// processor's, and the host is asked to read them once this call has returned, on its own thread.
// The controller keeps no state of its own: it takes the state as the component it is connected
// to holds it, and refuses where it is connected to none.
tresult PLUGIN_API Controller::setComponentState (Steinberg::IBStream* state)
try
{
    const core::HostCallGate::Call call (gate);

    if (! call)
        return kResultFalse;

    if (state == nullptr)
        return kInvalidArgument;

    if (auto current = currentInstance())
    {
        const OwnCallIntoHost echo (*this);
        auto& processor = current->getProcessor();

        for (auto& p : parameters)
        {
            if (p->kind == HostParameter::Kind::program)
                setValue (*p, Instance::normalisedFor (processor.getCurrentProgram(), p->info.stepCount), false);
            else if (auto* parameter = parameterOf (*p, *current))
                setValue (*p, parameter->getValue(), false);
        }

        restoreRestartFlags.fetch_or (Vst::kParamValuesChanged);
        triggerAsyncUpdate();
        return kResultOk;
    }

    return kResultFalse;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// Honoured at once, whatever the message thread does (a delivery of ours may be held in the host's
// handler, the host waiting for this very thread): the handler the host took back is let go and
// not called once this returns, though a call already inside it may finish.
tresult PLUGIN_API Controller::setComponentHandler (Vst::IComponentHandler* newHandler)
try
{
    const core::HostCallGate::Call call (gate);

    if (! call)
        return kResultFalse;

    handler.replace (newHandler);
    return kResultTrue;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

tresult PLUGIN_API Controller::setKnobMode (Vst::KnobMode mode)
{
    const core::HostCallGate::Call call (gate);

    if (! call || mode < Vst::kCircularMode || mode > Vst::kLinearMode)
        return kResultFalse;

    knobMode = mode;
    return kResultTrue;
}

Steinberg::IPlugView* PLUGIN_API Controller::createView (Steinberg::FIDString name)
try
{
    const core::HostCallGate::Call call (gate);
    const auto current = currentInstance (call.admitted());
    auto hold = std::atomic_load (&viewHold);

    if (current == nullptr || hold == nullptr || name == nullptr || std::strcmp (name, Vst::ViewType::kEditor) != 0)
        return nullptr;

    auto& processor = current->getProcessor();

    if (! processor.hasEditor() || processor.getActiveEditor() != nullptr)
        return nullptr;

    return createEditorView (hold);
}
ORRINVALE_HOST_CALL_FAILURE (nullptr)

//==============================================================================
// Only bus 0 exists: a controller on another bus has no parameter.
tresult PLUGIN_API Controller::getMidiControllerAssignment (int32 bus, Steinberg::int16 channel, Vst::CtrlNumber controller,
                                                            Vst::ParamID& id)
{
    const core::HostCallGate::Call call (gate);
    const auto current = currentInstance (call.admitted());

    if (current == nullptr || bus != 0)
        return kResultFalse;

    id = current->midiControllerParameter (channel, controller);
    return id != Vst::kNoParamId ? kResultTrue : kResultFalse;
}

int32 PLUGIN_API Controller::getUnitCount()
{
    const core::HostCallGate::Call call (gate);
    const auto current = currentInstance (call.admitted());
    return current != nullptr ? current->getUnitCount() : 1;
}

tresult PLUGIN_API Controller::getUnitInfo (int32 index, Vst::UnitInfo& info)
try
{
    const core::HostCallGate::Call call (gate);
    const auto current = currentInstance (call.admitted());

    if (current != nullptr)
        return current->getUnitInfo (index, info);

    if (index != 0)
        return kResultFalse;

    info.id = Vst::kRootUnitId;
    info.parentUnitId = Vst::kNoParentUnitId;
    info.programListId = Vst::kNoProgramListId;
    copyText (info.name, "Root Unit");
    return kResultTrue;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

int32 PLUGIN_API Controller::getProgramListCount()
{
    const core::HostCallGate::Call call (gate);
    const auto current = currentInstance (call.admitted());
    return current != nullptr && current->getProcessor().getNumPrograms() > 0 ? 1 : 0;
}

tresult PLUGIN_API Controller::getProgramListInfo (int32 index, Vst::ProgramListInfo& info)
try
{
    const core::HostCallGate::Call call (gate);
    const auto current = currentInstance (call.admitted());
    return current != nullptr ? current->getProgramListInfo (index, info) : kResultFalse;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

tresult PLUGIN_API Controller::getProgramName (Vst::ProgramListID list, int32 index, Vst::String128 name)
try
{
    const core::HostCallGate::Call call (gate);
    const auto current = currentInstance (call.admitted());
    return current != nullptr ? current->getProgramName (list, index, name) : kResultFalse;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// The track's name and colour, for the processor on the message thread.
tresult PLUGIN_API Controller::setChannelContextInfos (Vst::IAttributeList* list)
try
{
    const core::HostCallGate::Call call (gate);
    // Held by the message it posts, which may run after the call.
    const auto held = call ? holdOfInstance() : nullptr;

    if (held == nullptr || list == nullptr)
        return kResultFalse;

    juce::AudioProcessor::TrackProperties track;
    Vst::String128 name {};

    if (list->getString (Vst::ChannelContext::kChannelNameKey, name, sizeof (name)) == kResultTrue)
        track.name = textOf (name);

    Steinberg::int64 colour = 0;

    if (list->getInt (Vst::ChannelContext::kChannelColorKey, colour) == kResultTrue)
        track.colour = juce::Colour (Vst::ChannelContext::GetRed ((uint32) colour), Vst::ChannelContext::GetGreen ((uint32) colour),
                                     Vst::ChannelContext::GetBlue ((uint32) colour), Vst::ChannelContext::GetAlpha ((uint32) colour));

    juce::MessageManager::callAsync ([track, held] { held->getProcessor().updateTrackProperties (track); });
    return kResultOk;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

//==============================================================================
// What the processor tells, on the message thread.
template <typename Call>
void Controller::callHandler (Call&& callInto)
{
    const core::HostCallGate::Call call (gate, core::HostCallGate::Caller::control, core::HostCallGate::Direction::intoHost);

    if (! call)
        return;

    const OwnCallIntoHost own (*this);
    const MessageThreadExclusion::CallIntoHost inHost;
    handler.call (callInto);
}

// An edit told as the host's own value and edit (hosts read the value first).
void Controller::processorValueChanged (int index, float value)
{
    const core::HostCallGate::Call call (gate);

    if (! call || ! juce::isPositiveAndBelow (index, parameterCount.load (std::memory_order_acquire)))
        return;

    auto& p = *parameters[(size_t) index];
    p.value.store (Instance::limit (value), std::memory_order_relaxed);
    callHandler ([&] (Vst::IComponentHandler& h) { h.performEdit (p.info.id, Instance::limit (value)); });
}

void Controller::processorGesture (int index, bool starting)
{
    const core::HostCallGate::Call call (gate);

    if (! call || ! juce::isPositiveAndBelow (index, parameterCount.load (std::memory_order_acquire)))
        return;

    const auto id = parameters[(size_t) index]->info.id;
    callHandler ([&] (Vst::IComponentHandler& h) { starting ? h.beginEdit (id) : h.endEdit (id); });
}

// Told later, from the message thread's next turn: the processor may tell it inside a host's call.
void Controller::processorChanged (const juce::AudioProcessorListener::ChangeDetails& details)
{
    const auto bits = (details.latencyChanged ? latencyBit : 0) | (details.parameterInfoChanged ? parameterInfoBit : 0)
                      | (details.programChanged ? programBit : 0) | (details.nonParameterStateChanged ? stateBit : 0);

    if (bits == 0)
        return;

    processorChanges.fetch_or (bits);
    triggerAsyncUpdate();
}

// The host may close the instance inside any call into it: the call on our gate then finds itself
// closed under it, and nothing more is done.
void Controller::handleAsyncUpdate()
{
    const core::HostCallGate::Call call (gate);

    if (! call)
        return;

    auto flags = restartFlags.exchange (0);
    const auto changes = processorChanges.exchange (0);
    int playing = -1;

    // What the instance says is read before any call into the host: a host may close the
    // controller from inside one, and a read of the instance never lives across it.
    if (const auto current = currentInstance(); current != nullptr)
    {
        auto& processor = current->getProcessor();

        if ((changes & programBit) != 0)
            playing = processor.getCurrentProgram();

        if ((changes & latencyBit) != 0 && processor.getLatencySamples() != lastLatency)
        {
            lastLatency = processor.getLatencySamples();
            flags |= Vst::kLatencyChanged;
        }

        if ((changes & stateBit) != 0)
            flags |= dirtyFlag;

        // A restore's request is for a host that serves our messages on its own thread: an editor
        // is shown. Otherwise the host reads the values it handed over itself. An editor opening
        // while the module's own thread still serves us counts as none yet.
        if (const auto restored = restoreRestartFlags.exchange (0);
            restored != 0 && processor.getActiveEditor() != nullptr && current->isServedByTheHostsThread())
            flags |= restored;
    }

    if (auto* p = playing >= 0 ? find (Instance::programId) : nullptr;
        p != nullptr && playing != Instance::programFor (p->value.load(), p->info.stepCount))
    {
        const auto id = p->info.id;
        const auto value = Instance::normalisedFor (playing, p->info.stepCount);

        callHandler ([&] (Vst::IComponentHandler& h) { h.beginEdit (id); });

        if (! call)
            return;

        p->value.store (value);
        callHandler ([&] (Vst::IComponentHandler& h) { h.performEdit (id, value); });

        if (! call)
            return;

        callHandler ([&] (Vst::IComponentHandler& h) { h.endEdit (id); });

        if (! call)
            return;

        flags |= Vst::kParamValuesChanged;
    }

    if ((flags & dirtyFlag) != 0)
    {
        callHandler (
            [] (Vst::IComponentHandler& h)
            {
                Vst::IComponentHandler2* second = nullptr;

                if (h.queryInterface (Vst::IComponentHandler2_iid, (void**) &second) == kResultOk && second != nullptr)
                {
                    second->setDirty (true);
                    second->release();
                }
            });

        if (! call)
            return;
    }

    flags &= ~dirtyFlag;

    if (flags != 0)
        callHandler ([flags] (Vst::IComponentHandler& h) { h.restartComponent (flags); });
}
} // namespace OrrinvaleVST3
