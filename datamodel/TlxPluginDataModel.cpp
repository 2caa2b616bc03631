/*
 * Turns a path such as "Parameter 5" or "PageIndex 1,2,3" into a data-model element. The root
 * hands a name to the modifiers model, which stands on the registry; there the first lookup whose
 * syntax fits parses the rest of the name and asks one sub-model. The plug-in pointer, parameter
 * map and tab index flow as properties from the root to the registry and on to the sub-models that
 * need them, and the tab index also flows back up. Sub-models are built over one another, which
 * fixes the order of construction and destruction.
 */
#include "datamodel/TlxPluginDataModel.h"

#include <cstring>
#include <limits>

namespace
{
// Even a null element gives a filled optional in the lookups, so the collating model stops there
// and returns null; only std::nullopt lets it try the next lookup.
ElementHandle handleOf (std::shared_ptr<NumericDataModelElement> e) { return ElementHandle (std::move (e), nullptr); }

// The decimal number of a text's digits (others ignored), saturated far above 32 bits.
uint64_t readDigitsSaturating (const juce::String& piece)
{
    // Keeps v * 10 + 9 far below the 64-bit limit however long the text is; once v reaches the
    // ceiling, further digits leave it there.
    constexpr uint64_t ceiling = 1ull << 40;
    uint64_t v = 0;
    for (auto p = piece.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            continue;
        v = std::min (ceiling, v * 10 + (uint64_t) (c - '0'));
    }
    return v;
}

// One-based number to zero-based unsigned 32-bit (0 becomes 4294967295; overlong numbers
// saturate rather than wrap), capped.
uint32_t zeroBased (uint64_t oneBased, uint32_t cap)
{
    // With a cap of 4, the inputs 1 and 4 give 0 and 3, while 0, 5 and 900 all give 4, so the cap
    // itself marks a number outside 1 to cap.
    const uint64_t minusOne = oneBased == 0 ? 4294967295ull : std::min<uint64_t> (oneBased - 1, 4294967295ull);
    return (uint32_t) std::min<uint64_t> (minusOne, cap);
}
} // namespace

// An integer has just one accepted spelling, because the parsed value is printed again and
// compared: "7" passes, while "07", "+7" and "7 " do not.
std::optional<int> TlxPluginWrapperDataModel::readPlainNumber (const juce::String& text)
{
    // "-2147483648" is the longest plain form.
    if (text.isEmpty() || text.length() > 11)
        return std::nullopt;

    auto p = text.getCharPointer();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (p.isEmpty())
        return std::nullopt;

    // At most 11 characters keep the sum well inside 64 bits, so the range check sees the true
    // number and refuses "2147483648" instead of wrapping it.
    int64_t v = 0;
    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;

    // Written back, it must give the same text: no leading zeros, no "-0".
    if (juce::String ((int) v) != text)
        return std::nullopt;
    return (int) v;
}

std::optional<ParameterIndex> TlxPluginWrapperDataModel::readParameterIndex (const juce::String& text)
{
    const auto kept = text.retainCharacters ("0123456789,");
    if (kept.isEmpty())
        return std::nullopt;

    juce::StringArray pieces;
    // Empty pieces count: "1,,3" splits into three, and the empty middle one reads as 0, which
    // zeroBased turns into its cap.
    pieces.addTokens (kept, ",", "");
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;

    const auto a = readDigitsSaturating (pieces[0]);
    // A missing middle number defaults to 1, so "2,5" reads as a = 2, b = 1, c = 5 and becomes (1,
    // 0, 4) when the caps allow it.
    const auto b = pieces.size() == 3 ? readDigitsSaturating (pieces[1]) : 1;
    const auto c = readDigitsSaturating (pieces[pieces.size() - 1]);
    return ParameterIndex (zeroBased (a, ParameterIndex::numTabs), zeroBased (b, ParameterIndex::numSubTabs),
                           zeroBased (c, ParameterIndex::numSlots));
}

TlxPluginWrapperDataModel::TlxPluginWrapperDataModel (PluginThreadQueues& queues, PluginWrapper* wrapper) : pluginWrapper (wrapper)
{
    parameters = std::make_unique<PluginWrapperDataModel> (queues, wrapper);
    cachedParameters = std::make_unique<CachingDataModel<int>> (*parameters);
    automation = std::make_unique<ConvertingDataModel<AutomationParameter, int>> (
        *cachedParameters,
        std::vector<ConvertingDataModel<AutomationParameter, int>::Converter> { [] (AutomationParameter a) -> std::optional<int>
                                                                                {
                                                                                    // Both ends count as inside:
                                                                                    // firstAutomationParameter becomes index 0 and the
                                                                                    // value five above it index 5. A key outside the
                                                                                    // range gets no answer, so the converting model
                                                                                    // returns null without asking cachedParameters.
                                                                                    if (a >= firstAutomationParameter
                                                                                        && a <= lastAutomationParameter)
                                                                                        return (int) a - (int) firstAutomationParameter;
                                                                                    return std::nullopt;
                                                                                } });
    parameterIndex = std::make_unique<ParameterIndexDataModel> (automation.get());
    namedParameters = std::make_unique<NamedPluginParameterDataModel> (wrapper, cachedParameters.get());
    information = std::make_unique<ExtendedPluginInstanceDataModel> (wrapper);
    namedInformation = std::make_unique<NamedExtendedPluginInstanceDataModel> (information.get());
    parameterMapSetter = std::make_unique<ParameterMapSetterDataModel>();
    programEditPage = std::make_unique<ProgramEditPageDataModel>();

    using Lookup = CollatingDataModel<juce::String>::Lookup;
    // Storing the bare pointer works because the prefixes passed below are string literals; they
    // are ASCII, so the byte count of strlen is also the character count that substring needs.
    auto numbered = [] (const char* prefix, std::function<std::shared_ptr<NumericDataModelElement> (int)> get) -> Lookup
    {
        return [prefix, get] (const juce::String& name) -> std::optional<ElementHandle>
        {
            if (! name.startsWith (prefix))
                return std::nullopt;
            auto n = readPlainNumber (name.substring ((int) std::strlen (prefix)));
            // A rest that is no plain number counts as a syntax mismatch, so the search goes on.
            if (! n)
                return std::nullopt;
            return handleOf (get (*n));
        };
    };
    auto named = [] (const char* prefix, NumericDataModel<juce::String>* model) -> Lookup
    {
        return [prefix, model] (const juce::String& name) -> std::optional<ElementHandle>
        {
            if (! name.startsWith (prefix))
                return std::nullopt;
            return handleOf (model->getElement (name.substring ((int) std::strlen (prefix))));
        };
    };
    auto slot = [] (const char* prefix, NumericDataModel<ParameterIndex>* model) -> Lookup
    {
        return [prefix, model] (const juce::String& name) -> std::optional<ElementHandle>
        {
            if (! name.startsWith (prefix))
                return std::nullopt;
            auto index = readParameterIndex (name.substring ((int) std::strlen (prefix)));
            if (! index)
                return std::nullopt;
            return handleOf (model->getElement (*index));
        };
    };

    // Some lookups copy raw pointers to sub-models, so these must exist by now and must not be
    // replaced later. No prefix is the start of another ("PageIndex " ends in a space,
    // "PageIndex/Set/" goes on with a slash), so the order of the lookups does not change the
    // result.
    std::vector<Lookup> lookups;
    lookups.push_back (numbered ("Automation Parameter ", [this] (int n) { return automation->getElement ((AutomationParameter) n); }));
    lookups.push_back (numbered ("Parameter ",
                                 [this] (int n)
                                 {
                                     // "Parameter 5" asks for firstAutomationParameter + 5, which
                                     // the converter turns back into 5. The range test comes
                                     // first, so a huge n is never added and asks for
                                     // noAutomationParameter instead.
                                     return automation->getElement ((AutomationParameter) (n >= 0 && n <= 4096
                                                                                               ? n + (int) firstAutomationParameter
                                                                                               : (int) noAutomationParameter));
                                 }));
    lookups.push_back (named ("Parameter/Named/", namedParameters.get()));
    lookups.push_back (slot ("PageIndex ", parameterIndex.get()));
    lookups.push_back (slot ("PageIndex/Set/", parameterMapSetter.get()));
    lookups.push_back (
        [this] (const juce::String& name) -> std::optional<ElementHandle>
        {
            if (name == "CurrentSubTab")
                return handleOf (programEditPage->getElement (ProgramEditPageDataModel::currentTabKey));
            return std::nullopt;
        });
    lookups.push_back (numbered ("SubTab/", [this] (int n) { return programEditPage->getElement ((unsigned int) n); }));
    lookups.push_back (numbered ("Info/Index/", [this] (int n) { return information->getElement (n); }));
    lookups.push_back (named ("Info/Named/", namedInformation.get()));
    collating = std::make_unique<CollatingDataModel<juce::String>> (std::move (lookups));

    auto* self = static_cast<TypedSignalListener<void>*> (this);
    // Models built over these three need no update: cachedParameters, automation and
    // parameterIndex reach the plug-in through parameters, namedInformation through information.
    pluginWrapper.connect (self,
                           [this] (PluginWrapper* w)
                           {
                               parameters->pluginWrapper.set (w);
                               namedParameters->pluginWrapper.set (w);
                               information->pluginWrapper.set (w);
                           });
    programEditParameterMap.connect (self,
                                     [this] (ProgramEditParameterMap* m)
                                     {
                                         parameterIndex->parameterMap.set (m);
                                         parameterMapSetter->parameterMap.set (m);
                                         programEditPage->parameterMap.set (m);
                                     });
    // Links the tab both ways: a tab set from outside reaches the page model, and a tab changed
    // there comes back to this property.
    tabIndex.connect (self, [this] (const TabIndex& t) { programEditPage->tabIndex.set (t); });
    programEditPage->tabIndex.connect (self, [this] (const TabIndex& t) { tabIndex.set (t); });
    programEditPage->tabIndex.set (tabIndex.get());
}

// The lookups point into the other models, so collating goes first; parameters, on which the
// caching and converting models stand, goes last.
TlxPluginWrapperDataModel::~TlxPluginWrapperDataModel()
{
    // In reverse order of construction.
    collating.reset();
    programEditPage.reset();
    parameterMapSetter.reset();
    namedInformation.reset();
    information.reset();
    namedParameters.reset();
    parameterIndex.reset();
    automation.reset();
    cachedParameters.reset();
    parameters.reset();
}

std::shared_ptr<NumericDataModelElement> TlxPluginWrapperDataModel::getElement (const juce::String& name)
{
    return collating->getElement (name);
}

//==============================================================================
TlxPluginDataModel::TlxPluginDataModel (PluginThreadQueues& queues, PluginWrapper* wrapper)
{
    // The registry comes first because modifiers keeps an unowned pointer to it; for the same
    // reason the destructor drops modifiers before it.
    registry = std::make_unique<TlxPluginWrapperDataModel> (queues, wrapper);
    modifiers = std::make_unique<StandardModifiersDataModel> (registry.get());

    auto* self = static_cast<TypedSignalListener<void>*> (this);
    pluginWrapper.connect (self, [this] (PluginWrapper* w) { registry->pluginWrapper.set (w); });
    programEditParameterMap.connect (self, [this] (ProgramEditParameterMap* m) { registry->programEditParameterMap.set (m); });
    tabIndex.connect (self, [this] (const TabIndex& t) { registry->tabIndex.set (t); });
    registry->tabIndex.connect (self, [this] (const TabIndex& t) { tabIndex.set (t); });
    registry->tabIndex.set (tabIndex.get());
}

TlxPluginDataModel::~TlxPluginDataModel()
{
    modifiers.reset();
    registry.reset();
}

// For "Invert/Parameter 5" the modifiers model asks itself for "Parameter 5", which has no
// modifier prefix and so reaches the registry.
std::shared_ptr<NumericDataModelElement> TlxPluginDataModel::getElement (const juce::String& name) { return modifiers->getElement (name); }

void TlxPluginDataModel::initialise (StandardModifiersDataModelInitialisationInterface* page) { modifiers->initialise (page); }
