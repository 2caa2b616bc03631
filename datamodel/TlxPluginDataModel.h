#pragma once

#include "datamodel/CachingElement.h"
#include "datamodel/ExtendedInformation.h"
#include "datamodel/PluginWrapperElement.h"
#include "datamodel/ProgramEdit.h"
#include "datamodel/StandardModifiersDataModel.h"

#include <optional>

// Passes a key to an inner data model after converting it; the first converter with an answer
// decides. Caches nothing.
template <typename From, typename To>
class ConvertingDataModel : public NumericDataModel<From>
{
public:
    using Converter = std::function<std::optional<To> (From)>;

    ConvertingDataModel (NumericDataModel<To>& innerModel, std::vector<Converter> list) : inner (innerModel), converters (std::move (list))
    {
    }

    std::shared_ptr<NumericDataModelElement> getElement (const From& key) override
    {
        for (auto& convert : converters)
            if (auto to = convert (key))
                return inner.getElement (*to);
        return {};
    }

private:
    NumericDataModel<To>& inner;
    const std::vector<Converter> converters;
};

// The registry of plug-in paths: "Parameter n", "Automation Parameter n",
// "Parameter/Named/name", "PageIndex a,b,c", "PageIndex/Set/a,b,c", "CurrentSubTab",
// "SubTab/n", "Info/Index/n" and "Info/Named/name", each handed to the data model that owns
// that kind of element. It also holds the editor state those models share.
class TlxPluginWrapperDataModel : public NumericDataModel<juce::String>, public TypedSignalListener<void>
{
public:
    TlxPluginWrapperDataModel (PluginThreadQueues& queues, PluginWrapper* wrapper);
    ~TlxPluginWrapperDataModel() override;

    std::shared_ptr<NumericDataModelElement> getElement (const juce::String& name) override;

    Property<PluginWrapper*> pluginWrapper;
    Property<ProgramEditParameterMap*> programEditParameterMap { nullptr };
    Property<TabIndex> tabIndex;

    // The plain decimal form of a 32-bit integer ("-", digits, no leading zeros), or nothing.
    static std::optional<int> readPlainNumber (const juce::String& text);
    // "a,b,c" or "a,c" (one-based; other characters dropped) as a slot, or nothing.
    static std::optional<ParameterIndex> readParameterIndex (const juce::String& text);

    // The sub-models, for the editor's own wiring and for tests.
    ExtendedPluginInstanceDataModel& getInformationModel() { return *information; }
    ProgramEditPageDataModel& getProgramEditPageModel() { return *programEditPage; }
    ParameterMapSetterDataModel& getParameterMapSetterModel() { return *parameterMapSetter; }

private:
    std::unique_ptr<PluginWrapperDataModel> parameters;
    std::unique_ptr<CachingDataModel<int>> cachedParameters;
    std::unique_ptr<ConvertingDataModel<AutomationParameter, int>> automation;
    std::unique_ptr<ParameterIndexDataModel> parameterIndex;
    std::unique_ptr<NamedPluginParameterDataModel> namedParameters;
    std::unique_ptr<ExtendedPluginInstanceDataModel> information;
    std::unique_ptr<NamedExtendedPluginInstanceDataModel> namedInformation;
    std::unique_ptr<ParameterMapSetterDataModel> parameterMapSetter;
    std::unique_ptr<ProgramEditPageDataModel> programEditPage;
    std::unique_ptr<CollatingDataModel<juce::String>> collating;
};

// The editor's root data model: modifier prefixes, page-local values and alternative texts in
// front of the registry of plug-in paths.
class TlxPluginDataModel : public NumericDataModel<juce::String>, public TypedSignalListener<void>
{
public:
    TlxPluginDataModel (PluginThreadQueues& queues, PluginWrapper* wrapper);
    ~TlxPluginDataModel() override;

    std::shared_ptr<NumericDataModelElement> getElement (const juce::String& name) override;
    void initialise (StandardModifiersDataModelInitialisationInterface* page);

    Property<PluginWrapper*> pluginWrapper { nullptr };
    Property<ProgramEditParameterMap*> programEditParameterMap { nullptr };
    Property<TabIndex> tabIndex;

    TlxPluginWrapperDataModel& getRegistry() { return *registry; }

private:
    std::unique_ptr<TlxPluginWrapperDataModel> registry;
    std::unique_ptr<StandardModifiersDataModel> modifiers;
};
