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
thread_local const TellingValue* tellingOnThisThread = nullptr;

// A program's value as a host that keeps values in float (JUCE's hosting) sends it back.
bool isProgramPoint (double value, double point) noexcept { return std::abs (value - point) <= 1.0e-6; }

constexpr int latencyBit = 1, parameterInfoBit = 2, programBit = 4, stateBit = 8;
// The controller's own: values the processor holds otherwise than the host was last told or set.
constexpr int valuesBit = 16;
} // namespace

TellingValue::TellingValue (const Controller& c, Vst::ParamID i, double v) noexcept
    : controller (c), id (i), value (v), previous (std::exchange (tellingOnThisThread, this))
{
}
TellingValue::~TellingValue() { tellingOnThisThread = previous; }
bool TellingValue::isEcho (const Controller& c, Vst::ParamID id, double value) noexcept
{
    const auto* t = tellingOnThisThread;
    return t != nullptr && &t->controller == &c && t->id == id && std::abs (t->value - value) <= 1.0e-6;
}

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
        // The program told last, coming back: taken as the host's ask it would load that program
        // again, in place of values the host set since.
        if (hostsOwn && isToldComingBack (p, value, current.get(), true))
            return;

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

        // The program the ask left, at its own value, and the values its load moved.
        if (hostsOwn && current != nullptr)
        {
            current->noteValuesMoved();
            tellOnceReturned (programBit | valuesBit);
        }

        return;
    }

    // The value being told, set back from inside the telling, or the value told last coming back
    // later: our own word, which changes nothing (the processor may have moved on since, and a
    // host's set with it).
    if (TellingValue::isEcho (*this, p.info.id, value) || (hostsOwn && isToldComingBack (p, value, current.get(), false)))
        return;

    auto* parameter = current != nullptr && p.kind != HostParameter::Kind::midiController ? parameterOf (p, *current) : nullptr;
    const auto reachesProcessor = parameter != nullptr && ! current->hostPlays.load (std::memory_order_relaxed);

    // Whether the processor holds the value already is its own to say: the value shown here may
    // be one it has moved on from (a program change not yet told), which the host sets again. The
    // processor first: a value shown here is one it holds or will (see tellValuesMoved).
    if (reachesProcessor)
        Instance::setFromHost (*parameter, (float) value);

    p.value.store (value);

    // Kept otherwise (at its step's point, or refused): the host is told what plays. The
    // processor keeps floats, which a host's value in double is not kept otherwise for.
    if (reachesProcessor && parameter->getValue() != (float) value)
        tellOnceReturned (valuesBit);
}

// Told on the message thread: marked first, so that the value coming back later is known.
void Controller::tellEdit (Parameter& p, double value, std::uint32_t valuesMovedNow)
{
    p.told.store (value);
    p.toldAtMove.store (valuesMovedNow);
    const TellingValue telling (*this, p.info.id, value);
    callHandler ([&] (Vst::IComponentHandler& h) { h.performEdit (p.info.id, value); });
}

// A host's set of the value told last, after a restore or a program change moved the values (for
// the program, whenever): that word coming back late from a host that passes on what it was told
// at its next turn rather than inside the telling (JUCE's hosting, at its next flush), not a set of
// the host's. Taken as one, it would put the older value in place of what plays, or load the
// program told again. The host's first set after a telling forgets it.
bool Controller::isToldComingBack (Parameter& p, double value, const Instance* current, bool evenUnmoved)
{
    const auto told = p.told.exchange (notTold);

    if (told < 0.0 || std::abs (value - told) > 1.0e-6 || current == nullptr)
        return false;

    return evenUnmoved || current->valuesMoved.load() != p.toldAtMove.load();
}

// From the message thread as soon as the host's call has returned: a host that reads the values it
// keeps right after its call (a validator) otherwise reads those it set.
void Controller::tellOnceReturned (int bits)
{
    processorChanges.fetch_or (bits);
    triggerAsyncUpdate();
}

// Every value the processor holds otherwise than shown here is told, as an edit, while the host's
// transport stands (while it plays, its values reach the processor with its blocks, which hand it
// what is kept). A host's set on another thread stores the processor's value before the one shown
// here, and this replaces only the value it read, so it never puts the older value in place of the
// host's; what the processor holds once told is told again where it moved meanwhile (a set of the
// host's that landed then): the host's last word from here is what plays.
// False once the host closed the instance inside a telling.
bool Controller::tellValuesMoved (const core::HostCallGate::Call& call)
{
    const auto count = (size_t) parameterCount.load (std::memory_order_acquire);

    // What the processor holds, and its count of moved values: false where it hears the host's
    // values through blocks (the transport plays) or has gone.
    const auto read = [this] (const Parameter& p, double& playing, std::uint32_t& moves)
    {
        const auto current = currentInstance();
        auto* parameter = current != nullptr && ! current->hostPlays.load (std::memory_order_relaxed) ? parameterOf (p, *current) : nullptr;

        if (parameter == nullptr)
            return false;

        playing = Instance::limit ((double) parameter->getValue());
        moves = current->valuesMoved.load();
        return true;
    };

    for (size_t i = 0; i < count; ++i)
    {
        auto& p = *parameters[i];

        if (p.kind == HostParameter::Kind::midiController)
            continue;

        auto shown = p.value.load();
        double playing = 0.0;
        std::uint32_t moves = 0;

        if (! read (p, playing, moves) || (float) shown == (float) playing || ! p.value.compare_exchange_strong (shown, playing))
            continue;

        for (int told = 1;; ++told)
        {
            tellEdit (p, playing, moves);

            if (! call)
                return false;

            double now = 0.0;

            if (told == maxRetold || ! read (p, now, moves) || now == playing)
                break;

            p.value.store (now);
            playing = now;
        }
    }

    return true;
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

        current->noteValuesMoved();

        for (auto& p : parameters)
        {
            if (p->kind == HostParameter::Kind::program)
                setValue (*p, Instance::normalisedFor (processor.getCurrentProgram(), p->info.stepCount), false);
            else if (auto* parameter = parameterOf (*p, *current))
                p->value.store (Instance::limit ((double) parameter->getValue()));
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
    const auto told = Instance::limit (value);
    std::uint32_t moves = 0;

    // No hold on the instance while the host is told: a host that closes it from inside ends it
    // there (the last one JUCE with it), as its close returns.
    if (const auto current = currentInstance())
        moves = current->valuesMoved.load();
    else
        return;

    p.value.store (told);
    tellEdit (p, told, moves);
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
    // A program change tells the values its load moved too, those the processor told already
    // aside.
    const auto bits = (details.latencyChanged ? latencyBit : 0) | (details.parameterInfoChanged ? parameterInfoBit : 0)
                      | (details.programChanged ? programBit | valuesBit : 0) | (details.nonParameterStateChanged ? stateBit : 0);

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
    auto changes = processorChanges.exchange (0);

    // What a host's call asked us to tell waits until that call has left (it may have asked just
    // before returning): a host closing the instance from inside the telling while its other
    // thread is still inside the instance would leave the instance's end to our thread of closes,
    // after its close returned. Each try lets the call go on, a bounded number of times.
    if ((changes & (valuesBit | programBit)) != 0 && gate.callsInFlight() > 1 && ++triesWhileCalled < maxTriesWhileCalled)
    {
        tellOnceReturned (changes & (valuesBit | programBit));
        changes &= ~(valuesBit | programBit);
        std::this_thread::yield();
    }
    else if ((changes & (valuesBit | programBit)) != 0)
    {
        triesWhileCalled = 0;
    }

    // A change still on its way tells of itself once it has loaded: the program that plays until
    // then, and the values it holds, are not told in between, after the host's newer ask.
    const auto changeComing = [this]
    {
        const auto current = currentInstance();
        return current == nullptr || (current->programParameter != nullptr && current->programParameter->isProgramChangeComing());
    };

    if ((changes & valuesBit) != 0 && ! changeComing() && ! tellValuesMoved (call))
        return;

    if ((changes & programBit) != 0 && ! changeComing() && ! tellProgram (call, flags))
        return;

    if (const auto current = currentInstance())
    {
        auto& processor = current->getProcessor();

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

// The program that plays, where the host was left another or the same one at another value: hosts
// read a program's value each their own way (JUCE's hosting rounds it, the format truncates it),
// so anything but the program's own value is told, a host's ask the instrument dropped, or took at
// another point of its share, included. False once the host closed the instance inside.
bool Controller::tellProgram (const core::HostCallGate::Call& call, int32& flags)
{
    auto* p = find (Instance::programId);

    if (p == nullptr)
        return true;

    const auto playingValue = [this, p]() -> std::optional<double>
    {
        const auto current = currentInstance();
        return current != nullptr
                   ? std::optional<double> (Instance::normalisedFor (current->getProcessor().getCurrentProgram(), p->info.stepCount))
                   : std::nullopt;
    };

    const auto value = playingValue();
    std::uint32_t moves = 0;
    bool served = false;

    if (const auto current = currentInstance(); current != nullptr)
    {
        moves = current->valuesMoved.load();
        served = current->isServedByTheHostsThread();
    }

    if (! value || isProgramPoint (p->value.load(), *value))
        return true;

    const auto id = p->info.id;

    callHandler ([&] (Vst::IComponentHandler& h) { h.beginEdit (id); });

    if (! call)
        return false;

    p->value.store (*value);
    tellEdit (*p, *value, moves);

    if (! call)
        return false;

    callHandler ([&] (Vst::IComponentHandler& h) { h.endEdit (id); });

    if (! call)
        return false;

    // Every value read again, where the host's thread serves our messages: the format asks for a
    // restart on the host's user-interface thread (JUCE's hosting asserts it). Elsewhere the host
    // has heard each value moved as an edit.
    if (served)
        flags |= Vst::kParamValuesChanged;

    // A restore that came while the host was told (it tells nothing of itself) leaves another
    // program, told next.
    if (const auto now = playingValue(); now && ! isProgramPoint (*now, *value))
        tellOnceReturned (programBit);

    return true;
}
} // namespace OrrinvaleVST3
