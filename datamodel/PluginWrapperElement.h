#pragma once

#include "datamodel/NumericDataModel.h"
#include "datamodel/PluginWrapper.h"
#include "core/PerThreadQueues.h"

#include <atomic>
#include <optional>

// One processor parameter as an element. An edit updates the element and its listeners and is
// applied at once through the wrapper's host-notifying setter (the processor keeps the value for
// whoever holds its engine next; nothing waits for an audio block). Changes that start in the
// processor or the host arrive as wrapper notifications; one from a thread other than the
// message thread is posted there before any element listener hears of it.
class PluginWrapperElement : public SimpleBaseNumericDataModelElement,
                             public PluginWrapperListener,
                             private TypedSignalListener<void>,
                             public LifetimeAwareUIThreadEnqueuer<ThreadEnqueuer>
{
public:
    // Numeric-entry description derived from the texts of the ends of the range.
    class PluginNumericInputDisplayData : public NumericInputDisplayDataInterface
    {
    public:
        double getMinimum() override { return minimum; }
        double getMaximum() override { return maximum; }
        double getCoarseIncrement() override { return coarseIncrement; }
        double getFineIncrement() override { return fineIncrement; }
        int getNumDecimalPlaces() override { return numDecimalPlaces; }
        juce::String getUnit() override { return unit; }
        // The text's leading number, scaled when its unit is the larger one of a pair
        // (1.5 s against ms gives 1500).
        double getValueForText (const juce::String& text) override;

        double minimum = 0.0;
        double maximum = 1.0;
        double coarseIncrement = 0.1;
        double fineIncrement = 0.01;
        int numDecimalPlaces = 2;
        juce::String unit;
    };

    // The parts of a value text the numeric editors need.
    struct ValueText
    {
        double number = 0.0;
        juce::String unit;
        int decimals = 0;
    };
    static ValueText parseValueText (const juce::String& text);
    // 3 for the pairs ms/s and Hz/kHz, else 0.
    static int unitScaleExponent (const juce::String& lowUnit, const juce::String& highUnit);

    // `queues` must outlive the element.
    PluginWrapperElement (PluginThreadQueues* queues, PluginWrapper* wrapper, int index);
    ~PluginWrapperElement() override;

    // The wrapper read and written through; null when none. The data model drives it.
    Property<PluginWrapper*> pluginWrapper;

    juce::Range<double> getValueRange() override;
    double getIncrement (bool coarse) override;
    double getDefaultValue() override;
    juce::String getTextForValue (double value) override;
    juce::String getText() override;
    double getValueForText (juce::String text) override;
    juce::String getName() override;
    double getValue() override;
    void setValue (double value) override;
    void setGestureInProgress (bool inProgress) override;
    bool isValid() override;
    bool isSettable() override { return isValid(); }
    bool hasTextForValue() override;
    bool hasValueForText() override;
    std::shared_ptr<NumericInputDisplayDataInterface> getNumericInputDisplayData() override;
    int getStepForValue (double value) override;

    int getParameterIndex() const noexcept { return parameterIndex; }

    // PluginWrapperListener
    void parameterChanged (PluginWrapper*, int index, float, float newValue) override;
    void parameterChangedDuringGesture (PluginWrapper*, int index, float, float newValue) override;
    void processorChangedOnUIThread (PluginWrapper*) override { processorChanged(); }
    void pluginWrapperDeleted (PluginWrapper* wrapper) override;

private:
    void apply (double value, PluginWrapper* wrapper);
    void completion (bool changedDuringApply, float value);
    void takeOverValue (float value);
    void postValueFromProcessor (int index, float value);
    void refreshText();
    void processorChanged();
    void pluginWrapperChanged (PluginWrapper* oldWrapper, PluginWrapper* newWrapper);

    // Runs a message-thread task's body while holding the element, so that a listener that
    // lets go of the last holder cannot destroy the element inside its own task.
    template <typename F>
    void runHeld (F&& body);

    const int parameterIndex;
    float cachedValue = 0.0f;
    bool gestureInProgress = false;
    // Set only while this element's own edit is applied. Atomic because a wrapper notification
    // may also come from another thread meanwhile.
    std::atomic<bool> applying { false };
    std::atomic<float> applyingValue { 0.0f };
    std::atomic<bool> changedWhileApplying { false };
    std::optional<juce::String> cachedText;
    // Message-thread tasks of this element running at the moment (nested on this thread).
    int tasksRunningHere = 0;

    // Closed by the destructor; callbacks from other threads that entered before it are
    // waited for, those after it post nothing.
    std::atomic<bool> closing { false };
    std::atomic<int> callbacksInFlight { 0 };
};

// One PluginWrapperElement per parameter index, created on request; elements are kept only
// while somebody holds them.
class PluginWrapperDataModel : public SimpleDataModel<int>
{
public:
    PluginWrapperDataModel (PluginThreadQueues& queues, PluginWrapper* wrapper);
    ~PluginWrapperDataModel() override;

    // Every later value is written into each element's own property.
    Property<PluginWrapper*> pluginWrapper;

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const int& index) override;

private:
    PluginThreadQueues* queues;
};
