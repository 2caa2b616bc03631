#include "datamodel/PluginWrapperElement.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
// Unordered (NaN on either side) counts as different.
bool differs (float a, float b) noexcept { return ! (a == b); }

struct CallbackScope
{
    explicit CallbackScope (std::atomic<int>& c) : count (c) { count.fetch_add (1, std::memory_order_seq_cst); }
    ~CallbackScope() { count.fetch_sub (1, std::memory_order_seq_cst); }
    std::atomic<int>& count;
};
} // namespace

//==============================================================================
PluginWrapperElement::ValueText PluginWrapperElement::parseValueText (const juce::String& text)
{
    ValueText r;
    r.number = text.getDoubleValue();
    r.unit = text.removeCharacters ("+-0123456789.");

    const auto dot = text.indexOfChar ('.');
    if (dot < 0)
        r.decimals = 0;
    else if (r.unit.isEmpty())
        r.decimals = text.length() - dot - 1;
    else
        r.decimals = text.indexOf (r.unit) - dot - 1;
    return r;
}

int PluginWrapperElement::unitScaleExponent (const juce::String& lowUnit, const juce::String& highUnit)
{
    if (lowUnit == highUnit)
        return 0;
    const auto lo = lowUnit.trim();
    const auto hi = highUnit.trim();
    if ((lo == "ms" && hi == "s") || (lo == "Hz" && hi == "kHz"))
        return 3;
    return 0;
}

double PluginWrapperElement::PluginNumericInputDisplayData::getValueForText (const juce::String& text)
{
    const auto parsed = parseValueText (text);
    return parsed.number * std::pow (10.0, unitScaleExponent (unit, parsed.unit));
}

//==============================================================================
PluginWrapperElement::PluginWrapperElement (PluginThreadQueues* q, PluginWrapper* wrapper, int index)
    : LifetimeAwareUIThreadEnqueuer (*q), pluginWrapper (wrapper), parameterIndex (index)
{
    if (wrapper != nullptr && index >= 0 && index < wrapper->getNumParameters())
        cachedValue = wrapper->getParameterValue (index);

    pluginWrapper.connectOldNew (this, &PluginWrapperElement::pluginWrapperChanged, static_cast<TypedSignalListener<void>*> (this));

    if (wrapper != nullptr)
        wrapper->addParameterListener (parameterIndex, this);
}

PluginWrapperElement::~PluginWrapperElement()
{
    // No notification from another thread may post after this: close the gate, leave the
    // wrapper's list, wait for callbacks already inside, then cancel or wait for every task.
    closing.store (true, std::memory_order_seq_cst);
    if (auto* w = pluginWrapper.get())
        w->removeParameterListener (parameterIndex, this);
    while (callbacksInFlight.load (std::memory_order_seq_cst) != 0)
        std::this_thread::yield();

    waitForPendingTasks();
    cachedText.reset();
}

template <typename F>
void PluginWrapperElement::runHeld (F&& body)
{
    auto self = weak_from_this().lock();
    if (self == nullptr)
        return; // being destroyed: its destructor is cancelling the tasks

    ++tasksRunningHere;
    body();
    --tasksRunningHere;

    // Letting go of the last holder here would destroy the element inside its own task,
    // whose end still touches the element; release it from the message loop instead.
    if (self.use_count() == 1)
        juce::MessageManager::callAsync ([held = std::move (self)] {});
}

bool PluginWrapperElement::isValid()
{
    auto* w = pluginWrapper.get();
    return w != nullptr && parameterIndex >= 0 && parameterIndex < w->getNumParameters();
}

juce::Range<double> PluginWrapperElement::getValueRange()
{
    if (! isValid())
        return {};
    auto* w = pluginWrapper.get();
    return { (double) w->getParameterMinimum (parameterIndex), (double) w->getParameterMaximum (parameterIndex) };
}

double PluginWrapperElement::getIncrement (bool coarse)
{
    if (! isValid())
        return 1.0;

    // Continuous parameters report the largest int as their step count.
    const int n = pluginWrapper.get()->getParameterNumSteps (parameterIndex);
    const bool stepped = n >= 2 && n <= 2147483646;
    const double fine = stepped ? 1.0 / (double) (n - 1) : 0.001;
    if (coarse && ! (n >= 2 && n <= 32))
        return fine * 10.0;
    return fine;
}

double PluginWrapperElement::getDefaultValue()
{
    return isValid() ? (double) pluginWrapper.get()->getParameterDefaultValue (parameterIndex) : 0.0;
}

juce::String PluginWrapperElement::getTextForValue (double value)
{
    return isValid() ? pluginWrapper.get()->getParameterTextForValue (parameterIndex, (float) value) : juce::String();
}

juce::String PluginWrapperElement::getText()
{
    if (! isValid())
    {
        cachedText.reset();
        return {};
    }
    cachedText = pluginWrapper.get()->getParameterText (parameterIndex);
    return *cachedText;
}

double PluginWrapperElement::getValueForText (juce::String text)
{
    return isValid() ? (double) pluginWrapper.get()->getParameterValueForText (parameterIndex, text) : 0.0;
}

juce::String PluginWrapperElement::getName() { return isValid() ? pluginWrapper.get()->getParameterName (parameterIndex) : juce::String(); }

double PluginWrapperElement::getValue() { return isValid() ? (double) cachedValue : 0.0; }

int PluginWrapperElement::getStepForValue (double value)
{
    return isValid() ? pluginWrapper.get()->getParameterStepForValue (parameterIndex, (float) value) : -1;
}

bool PluginWrapperElement::hasTextForValue() { return isValid() && pluginWrapper.get()->hasParameterTextForValue(); }

bool PluginWrapperElement::hasValueForText() { return isValid() && pluginWrapper.get()->hasParameterValueForText(); }

void PluginWrapperElement::setGestureInProgress (bool inProgress)
{
    gestureInProgress = inProgress;
    if (! isValid())
        return;

    if (inProgress)
        pluginWrapper.get()->beginParameterChangeGesture (parameterIndex);
    else
        pluginWrapper.get()->endParameterChangeGesture (parameterIndex);
}

//==============================================================================
void PluginWrapperElement::setValue (double value)
{
    auto* w = pluginWrapper.get();
    if (! isValid() || ! w->hasProcessor())
    {
        cachedValue = 0.0f;
        return;
    }

    cachedValue = (float) value;
    notify (&ElementListener::valueChanged);
    apply (value, w);
}

void PluginWrapperElement::apply (double value, PluginWrapper* w)
{
    applyingValue.store ((float) value, std::memory_order_relaxed);
    changedWhileApplying.store (false, std::memory_order_relaxed);
    applying.store (true, std::memory_order_release);

    // The wrapper tells its listeners (this element among them) before it calls the
    // processor; a different value reported meanwhile marks the edit as changed.
    w->setParameterValueNotifyingHost (parameterIndex, (float) value);

    const bool changed = changedWhileApplying.load (std::memory_order_relaxed);
    const float applied = applyingValue.load (std::memory_order_relaxed);
    applying.store (false, std::memory_order_release);
    completion (changed, applied);
}

void PluginWrapperElement::completion (bool changedDuringApply, float value)
{
    // A value the processor reported during a gesture is not taken over: the element keeps
    // what the user set.
    if (changedDuringApply && ! gestureInProgress)
    {
        cachedValue = value;
        notify (&ElementListener::valueChanged);
    }
    refreshText();
}

void PluginWrapperElement::refreshText()
{
    if (! cachedText)
        return;

    const auto t = isValid() ? pluginWrapper.get()->getParameterText (parameterIndex) : juce::String();
    if (t != *cachedText)
    {
        cachedText.reset();
        notify (&ElementListener::textChanged);
    }
}

void PluginWrapperElement::parameterChanged (PluginWrapper*, int index, float, float newValue) { postValueFromProcessor (index, newValue); }

void PluginWrapperElement::parameterChangedDuringGesture (PluginWrapper*, int index, float, float newValue)
{
    postValueFromProcessor (index, newValue);
}

void PluginWrapperElement::postValueFromProcessor (int index, float value)
{
    if (index != parameterIndex)
        return;

    CallbackScope scope (callbacksInFlight);
    if (closing.load (std::memory_order_seq_cst))
        return;

    if (applying.load (std::memory_order_acquire))
    {
        // This element's own edit is being applied: nothing is posted, the completion
        // carries the processor's answer.
        if (differs (value, applyingValue.load (std::memory_order_relaxed)))
        {
            applyingValue.store (value, std::memory_order_relaxed);
            changedWhileApplying.store (true, std::memory_order_relaxed);
        }
        return;
    }

    postToMessageThread ([this, value] { runHeld ([&] { takeOverValue (value); }); });
}

void PluginWrapperElement::takeOverValue (float value)
{
    // A host automating at audio rate changes every parameter at each delivery: a value change is
    // told as one (its text goes with it), never as a new element, which would have every bound
    // widget re-read its range and name and rebuild its lists. What else a processor changes
    // comes through processorChanged.
    if (differs (value, cachedValue))
    {
        cachedValue = value;
        cachedText.reset();
        notify (&ElementListener::valueChanged);
        return;
    }
    refreshText();
}

void PluginWrapperElement::processorChanged()
{
    auto* w = pluginWrapper.get();
    cachedValue =
        (w != nullptr && parameterIndex >= 0 && parameterIndex < w->getNumParameters()) ? w->getParameterValue (parameterIndex) : 0.0f;
    cachedText.reset();
    notify (&ElementListener::elementChanged);
}

void PluginWrapperElement::pluginWrapperChanged (PluginWrapper* oldWrapper, PluginWrapper* newWrapper)
{
    if (oldWrapper != nullptr)
    {
        oldWrapper->removeParameterListener (parameterIndex, this);
        // Queued notifications were for the old wrapper: none may run after this. (From inside
        // one of its own tasks the element cannot wait for itself; a re-targeting made there
        // leaves them to run.)
        if (tasksRunningHere == 0)
            waitForPendingTasks();
    }

    if (newWrapper != nullptr)
        newWrapper->addParameterListener (parameterIndex, this);

    processorChanged();
}

void PluginWrapperElement::pluginWrapperDeleted (PluginWrapper* wrapper)
{
    // A wrapper destroyed while this element still uses it: detach rather than dangle.
    if (wrapper == pluginWrapper.get())
        pluginWrapper.set (nullptr);
}

std::shared_ptr<ElementInterface::NumericInputDisplayDataInterface> PluginWrapperElement::getNumericInputDisplayData()
{
    if (! isValid())
        return {};

    const auto range = getValueRange();
    const auto lowText = getTextForValue (range.getStart());
    const auto highText = getTextForValue (range.getEnd());
    const auto low = parseValueText (lowText);
    const auto high = parseValueText (highText);
    const int e = unitScaleExponent (low.unit, high.unit);

    auto data = std::make_shared<PluginNumericInputDisplayData>();
    data->minimum = low.number;
    data->maximum = high.number * std::pow (10.0, e);
    data->numDecimalPlaces = std::max (0, std::max (low.decimals, high.decimals) - e);
    data->unit = low.unit;

    // One step in display units near the low end of the range.
    const double base = data->getValueForText (lowText);
    data->coarseIncrement = data->getValueForText (getTextForValue (getIncrement (true))) - base;
    data->fineIncrement = data->getValueForText (getTextForValue (getIncrement (false))) - base;
    return data;
}

//==============================================================================
PluginWrapperDataModel::PluginWrapperDataModel (PluginThreadQueues& q, PluginWrapper* wrapper) : pluginWrapper (wrapper), queues (&q) {}

PluginWrapperDataModel::~PluginWrapperDataModel()
{
    // Elements still alive detach from the wrapper before the model goes.
    pluginWrapper.set (nullptr);
}

std::shared_ptr<NumericDataModelElement> PluginWrapperDataModel::createElement (const int& index)
{
    auto element = std::make_shared<PluginWrapperElement> (queues, pluginWrapper.get(), index);
    auto* target = &element->pluginWrapper;
    // The connection belongs to the element's property and ends with it.
    pluginWrapper.connect (static_cast<Trackable*> (target), [target] (PluginWrapper* w) { target->set (w); });
    return element;
}
