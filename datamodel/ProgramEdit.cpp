/*
 * Keeps the table of which automation parameter sits in which slot of a tabbed grid, and builds
 * data-model elements on top of it. Assignments and parameter names are stored in
 * ProgramEditParameterMap before its listeners are told, so a listener that reads back finds the
 * new state. One model forwards a slot to the parameter assigned there, another turns the
 * assignment itself into a choosable value, and page elements present a tab's sub-pages as a list
 * with a selection. The two slot models and the page elements each observe one map at a time, and
 * move their registration when their parameterMap property changes.
 */
#include "datamodel/ProgramEdit.h"

#include <cmath>

int ProgramEditParameterMap::getParameterAt (ParameterIndex slot) const
{
    // A slot that was never assigned has no entry and reads as noAutomationParameter, just like
    // one that was cleared.
    auto found = assignments.find (slot);
    return found != assignments.end() ? found->second : (int) noAutomationParameter;
}

void ProgramEditParameterMap::setParameterAt (ParameterIndex slot, int parameter)
{
    // Besides rejecting bad slots, this keeps slot.tab below numTabs for the array access that
    // follows.
    if (! slot.isValid())
        return;

    // Zero marks the count as unknown. The reset has to come before the notification, because page
    // elements answer it by calling getNumSubPages and would otherwise get the old count.
    subPageCounts[slot.tab] = 0;

    auto found = assignments.find (slot);
    if (found != assignments.end() && found->second == parameter)
        return;

    // Clearing a slot stores noAutomationParameter and keeps the entry, which is why
    // getNumSubPages has to skip such entries.
    assignments[slot] = parameter;
    listeners.notify (&ProgramEditParameterMapListener::parameterMappingChanged, this, slot, parameter);
}

// Counts up to the highest sub-page in use, gaps included, and caches the result until an
// assignment or a sub-page name is set for that tab. With a parameter on sub-page 2 and a name on
// sub-page 4, the loops find 3 and 5, so the result is 5.
int ProgramEditParameterMap::getNumSubPages (int tab)
{
    // The cast turns a negative tab into a huge number, so one comparison rejects both ends of the
    // range.
    if ((uint32_t) tab >= ParameterIndex::numTabs)
        return 0;
    auto& cached = subPageCounts[(size_t) tab];
    if (cached != 0)
        return (int) cached;

    uint32_t highest = 0;
    for (auto& [slot, parameter] : assignments)
        if (slot.tab == (uint32_t) tab && parameter != (int) noAutomationParameter)
            highest = std::max (highest, slot.subTab + 1);
    for (auto& [t, name] : subPageNames)
        if (t.tab == tab && t.subTab >= 0)
            highest = std::max (highest, (uint32_t) t.subTab + 1);
    // A tab with nothing in it still has one sub-page. The minimum of 1 also keeps a finished
    // count apart from 0, the mark for "not counted".
    cached = std::max (highest, 1u);
    return (int) cached;
}

juce::String ProgramEditParameterMap::getSubPageName (TabIndex t) const
{
    auto found = subPageNames.find (t);
    return found != subPageNames.end() ? found->second : juce::String();
}

void ProgramEditParameterMap::setSubPageName (TabIndex t, const juce::String& name)
{
    subPageNames[t] = name;
    if ((uint32_t) t.tab < ParameterIndex::numTabs)
        subPageCounts[(size_t) t.tab] = 0;
}

void ProgramEditParameterMap::setParameterName (int parameter, const juce::String& name)
{
    if (name.isEmpty())
        parameterNames.erase (parameter);
    else
        parameterNames[parameter] = name;
    listeners.notify (&ProgramEditParameterMapListener::parameterNameChanged, this, parameter, name);
}

//==============================================================================
ParameterIndexDataModel::ParameterIndexDataModel (NumericDataModel<AutomationParameter>* s) : supplier (s)
{
    parameterMap.connectOldNew (this, &ParameterIndexDataModel::mapChanged, static_cast<TypedSignalListener<void>*> (this));
}

ParameterIndexDataModel::~ParameterIndexDataModel()
{
    if (auto* map = parameterMap.get())
        map->listeners.removeListener (this);
}

// Without a map the supplier is still asked, for noAutomationParameter; only a missing supplier
// gives null straight away.
std::shared_ptr<NumericDataModelElement> ParameterIndexDataModel::targetOf (ParameterIndex slot)
{
    const auto* map = parameterMap.get();
    const int p = map != nullptr ? map->getParameterAt (slot) : (int) noAutomationParameter;
    return supplier != nullptr ? supplier->getElement ((AutomationParameter) p) : nullptr;
}

// Hands out a wrapper even when the target is null, so an element fetched for an empty slot can be
// given a target later without being fetched again.
std::shared_ptr<NumericDataModelElement> ParameterIndexDataModel::createElement (const ParameterIndex& slot)
{
    return std::make_shared<DelegatingElement> (targetOf (slot));
}

void ParameterIndexDataModel::mapChanged (ProgramEditParameterMap* oldMap, ProgramEditParameterMap* newMap)
{
    if (oldMap != nullptr)
        oldMap->listeners.removeListener (this);
    if (newMap != nullptr)
        newMap->listeners.addListener (this, true);

    // Retargets the wrappers in place, so holders keep their elements across a change of map. The
    // cast relies on createElement making nothing but DelegatingElements.
    forEachLiveElement ([this] (const ParameterIndex& slot, const std::shared_ptr<NumericDataModelElement>& e)
                        { static_cast<DelegatingElement&> (*e).element.set (targetOf (slot)); });
}

void ParameterIndexDataModel::parameterMappingChanged (ProgramEditParameterMap*, ParameterIndex slot, int parameter)
{
    if (auto e = findLiveElement (slot))
        static_cast<DelegatingElement&> (*e).element.set (supplier != nullptr ? supplier->getElement ((AutomationParameter) parameter)
                                                                              : nullptr);
}

//==============================================================================
namespace
{
// Has no parentheses, so a name typed with these characters cannot be taken apart by
// splitNameAndDetail.
const juce::String allowedNameCharacters ("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ,.!$%^&*-=_+[]{};#:@~");
constexpr int maxSlotNameLength = 32;
} // namespace

ParameterMapNameSetterData::ParameterMapNameSetterData() : restriction (maxSlotNameLength, allowedNameCharacters) {}

juce::String ParameterMapNameSetterData::getAllowedCharacters() { return allowedNameCharacters; }

// JUCE's restriction drops characters outside the set, then shortens the input so that the
// editor's text, less the selection being replaced, stays within the maximum length.
juce::String ParameterMapNameSetterData::filterNewText (juce::TextEditor& editor, const juce::String& text)
{
    return restriction.filterNewText (editor, text);
}

//==============================================================================
std::pair<juce::String, juce::String> ParameterMapSetterDataModel::splitNameAndDetail (const juce::String& text)
{
    // The character before the parenthesis is dropped as the separating space. In "Cutoff
    // (Filter)" the parenthesis is at 7, so the name is characters 0 to 5. Text such as "()", or
    // with the closing parenthesis first, counts as having no detail.
    const int o = text.indexOfChar ('(');
    const int c = text.indexOfChar (')');
    if (o >= 0 && c > o + 1)
        return { text.substring (0, std::max (0, o - 1)), text.substring (o + 1, c) };
    return { text, text };
}

// Position 0 is the "--" entry and positions above 127 have no controller number, so both keep the
// plain name. A name that already reads "CC 5" at position 5 is not wrapped a second time.
juce::String ParameterMapSetterDataModel::choiceText (size_t position, const juce::String& name)
{
    if (position < 1 || position > 127)
        return name;
    const auto s = "CC " + juce::String ((int) position);
    return name == s ? name : s + " (" + name + ")";
}

ParameterMapSetterDataModel::ParameterMapSetterDataModel (RenameHandler* handler) : renameHandler (handler)
{
    parameterMap.connectOldNew (this, &ParameterMapSetterDataModel::mapChanged, static_cast<TypedSignalListener<void>*> (this));
    // With no map this only fills choices with the "--" entry. parameterNameChanged starts its
    // search at choices.begin() + 1 and so needs that entry to exist.
    mapChanged (nullptr, nullptr);
    nameSetterData = std::make_shared<ParameterMapNameSetterData>();
}

ParameterMapSetterDataModel::~ParameterMapSetterDataModel()
{
    if (auto* map = parameterMap.get())
        map->listeners.removeListener (this);
}

std::shared_ptr<NumericDataModelElement> ParameterMapSetterDataModel::createElement (const ParameterIndex& slot)
{
    return std::make_shared<Element> (*this, slot);
}

void ParameterMapSetterDataModel::mapChanged (ProgramEditParameterMap* oldMap, ProgramEditParameterMap* newMap)
{
    if (oldMap != nullptr)
        oldMap->listeners.removeListener (this);
    if (newMap != nullptr)
        newMap->listeners.addListener (this, true);
    rebuildChoices();
}

// A changed number of choices alters the value range, so elements report a full change; otherwise
// only name and text are reported, in the order the caller picks.
void ParameterMapSetterDataModel::tellAll (bool countChanged, bool nameFirst)
{
    forEachLiveElement (
        [&] (const ParameterIndex&, const std::shared_ptr<NumericDataModelElement>& e)
        {
            if (countChanged)
                e->notify (&ElementListener::elementChanged);
            else if (nameFirst)
            {
                e->notify (&ElementListener::nameChanged);
                e->notify (&ElementListener::textChanged);
            }
            else
            {
                e->notify (&ElementListener::textChanged);
                e->notify (&ElementListener::nameChanged);
            }
        });
}

void ParameterMapSetterDataModel::rebuildChoices()
{
    // "--" stays in front although its parameter number is the largest. The entries after it are
    // in ascending parameter order, because they come from a std::map, and the binary search in
    // parameterNameChanged depends on that.
    std::vector<Choice> list { { "--", (int) noAutomationParameter } };
    if (auto* map = parameterMap.get())
        for (auto& [parameter, name] : map->parameterNames)
            if (name.isNotEmpty() && parameter != (int) noAutomationParameter)
                list.push_back ({ name, parameter });

    if (list == choices)
        return;
    const bool countChanged = list.size() != choices.size();
    choices = std::move (list);
    tellAll (countChanged, false);
}

void ParameterMapSetterDataModel::parameterMappingChanged (ProgramEditParameterMap*, ParameterIndex slot, int)
{
    if (auto e = findLiveElement (slot))
    {
        e->notify (&ElementListener::nameChanged);
        e->notify (&ElementListener::valueChanged);
    }
}

void ParameterMapSetterDataModel::parameterNameChanged (ProgramEditParameterMap*, int parameter, juce::String name)
{
    if (parameterMap.get() == nullptr || parameter == (int) noAutomationParameter)
        return;

    // Skips the "--" entry, whose large number would break the ordering. The result is either the
    // parameter's entry or the place to insert it: with 4096 and 4100 listed, 4098 goes in front
    // of 4100.
    auto at = std::lower_bound (choices.begin() + 1, choices.end(), parameter, [] (const Choice& c, int p) { return c.parameter < p; });
    const bool listed = at != choices.end() && at->parameter == parameter;
    bool countChanged = false;

    if (! listed)
    {
        if (name.isEmpty())
            return;
        choices.insert (at, { name, parameter });
        countChanged = true;
    }
    else if (name.isNotEmpty())
    {
        at->name = name;
    }
    else
    {
        choices.erase (at);
        countChanged = true;
    }
    tellAll (countChanged, true);
}

// Maps a value to a position by dropping the fraction, so 2.7 gives 2. Negative values and NaN
// give 0 and values past the end give the last position, which keeps the index inside a non-empty
// list.
size_t ParameterMapSetterDataModel::Element::choiceOf (double value) const
{
    const auto n = model.choices.size();
    if (n == 0 || std::isnan (value) || value < 0.0)
        return 0;
    if (value > (double) (n - 1))
        return n - 1;
    return (size_t) value;
}

juce::Range<double> ParameterMapSetterDataModel::Element::getValueRange()
{
    const auto n = model.choices.size();
    return { 0.0, n >= 1 ? (double) (n - 1) : 0.0 };
}

// Only the part before the parenthesis is used, since choiceText adds parentheses of its own:
// "Cutoff (Filter)" at position 5 reads "CC 5 (Cutoff)".
juce::String ParameterMapSetterDataModel::Element::getTextForValue (double value)
{
    if (model.choices.empty())
        return {};
    const auto i = choiceOf (value);
    return choiceText (i, splitNameAndDetail (model.choices[i].name).first);
}

juce::String ParameterMapSetterDataModel::Element::getName() { return splitNameAndDetail (getText()).second; }

double ParameterMapSetterDataModel::Element::getValue()
{
    auto* map = model.parameterMap.get();
    if (map == nullptr)
        return 0.0;
    const int p = map->getParameterAt (slot);
    for (size_t i = 0; i < model.choices.size(); ++i)
        if (model.choices[i].parameter == p)
            return (double) i;
    // An assigned parameter that has no listed name reads as position 0, as an empty slot does.
    return 0.0;
}

void ParameterMapSetterDataModel::Element::setValue (double value)
{
    auto* map = model.parameterMap.get();
    if (map == nullptr || model.choices.empty())
        return;
    // Position 0 carries noAutomationParameter, so choosing it empties the slot. The element is
    // told by way of the map, whose notification comes back to parameterMappingChanged.
    map->setParameterAt (slot, model.choices[choiceOf (value)].parameter);
}

bool ParameterMapSetterDataModel::Element::isNameSettable()
{
    auto* map = model.parameterMap.get();
    return map != nullptr && map->getParameterAt (slot) != (int) noAutomationParameter;
}

// Changes nothing here; the new name shows once the handler has it set in the map and
// parameterNameChanged arrives.
void ParameterMapSetterDataModel::Element::setName (juce::String name)
{
    if (model.renameHandler != nullptr)
        model.renameHandler->renameSlot (model.renameContext.get(), slot, name);
}

//==============================================================================
ProgramEditPageElement::ProgramEditPageElement (int k) : ProgramEditPageElement (std::make_shared<SimplePropertyBasedElement>(), k) {}

// The shared pointer goes to the base class, and list is a plain pointer to the same object,
// usable for as long as the base holds it.
ProgramEditPageElement::ProgramEditPageElement (std::shared_ptr<SimplePropertyBasedElement> l, int k)
    : FixedDelegatingElement (l), list (l.get()), key (k)
{
    tabIndex.connect (this, &ProgramEditPageElement::tabChanged, connectionOwner());
    parameterMap.connectOldNew (this, &ProgramEditPageElement::mapChanged, connectionOwner());
    list->selectedIndex.connect (this, &ProgramEditPageElement::selectedIndexChanged, connectionOwner());
}

ProgramEditPageElement::~ProgramEditPageElement()
{
    if (auto* map = parameterMap.get())
        map->listeners.removeListener (this);
}

void ProgramEditPageElement::tabChanged (const TabIndex& t)
{
    if (key == -1)
    {
        // Names go first, because the list element judges a new selection against the number of
        // names it has at that moment.
        refreshSubPageNames();
        list->selectedIndex.set ((juce::uint64) (uint32_t) t.subTab);
    }
    else
    {
        // While another tab is current, a fixed page selects 4294967295, which lies past the end
        // of its list and so makes the element invalid, with no sub-page selected.
        list->selectedIndex.set (t.tab == key ? (juce::uint64) (uint32_t) t.subTab : (juce::uint64) 4294967295u);
    }
}

void ProgramEditPageElement::selectedIndexChanged (juce::uint64 v)
{
    const auto current = tabIndex.get();
    // Without this test, the out-of-range index set by tabChanged for a page that is not current
    // would be written back as the sub-tab of the tab that is.
    if (key == -1 || current.tab == key)
        tabIndex.set ({ current.tab, (int) (uint32_t) v });
}

void ProgramEditPageElement::mapChanged (ProgramEditParameterMap* oldMap, ProgramEditParameterMap* newMap)
{
    if (oldMap != nullptr)
        oldMap->listeners.removeListener (this);
    if (newMap != nullptr)
        newMap->listeners.addListener (this, true);
    refreshSubPageNames();
}

void ProgramEditPageElement::refreshSubPageNames()
{
    const int t = key == -1 ? tabIndex.get().tab : key;
    std::vector<juce::String> names;
    if (auto* map = parameterMap.get(); map != nullptr && (uint32_t) t < ParameterIndex::numTabs)
    {
        const int n = map->getNumSubPages (t);
        // Unnamed sub-pages add an empty string, so that a position in the list equals the
        // sub-page number.
        for (int i = 0; i < n; ++i)
            names.push_back (map->getSubPageName ({ t, i }));
    }
    list->names.set (names);
}

//==============================================================================
ProgramEditPageDataModel::ProgramEditPageDataModel() = default;

std::shared_ptr<NumericDataModelElement> ProgramEditPageDataModel::createElement (const unsigned int& key)
{
    // The cast turns currentTabKey, 4294967295, into -1, the key that follows the current tab.
    auto e = std::make_shared<ProgramEditPageElement> ((int) key);
    auto* self = static_cast<TypedSignalListener<void>*> (this);
    auto* element = e.get();

    // Both ways; each binding ends with whichever side dies first.
    tabIndex.connect (element->bindingOwner(), [element] (const TabIndex& t) { element->tabIndex.set (t); });
    element->tabIndex.connect (self, [this] (const TabIndex& t) { tabIndex.set (t); });
    // The model's value is pushed into the new element, not the reverse, so creating a page does
    // not reset the current tab to the element's default.
    element->tabIndex.set (tabIndex.get());

    parameterMap.connect (element->bindingOwner(), [element] (ProgramEditParameterMap* m) { element->parameterMap.set (m); });
    element->parameterMap.connect (self, [this] (ProgramEditParameterMap* m) { parameterMap.set (m); });
    element->parameterMap.set (parameterMap.get());
    return e;
}
