/*
 * Feeds a processor's information items into elements and finds items and parameters by name.
 * Setting the wrapper property runs wrapperChanged, which moves the listener registration and
 * reloads the information pointer; that pointer's own handler then starts or stops the timer and
 * refreshes the live elements. From there each poll pushes changed items into their elements,
 * whose setters notify listeners. The two name models keep a map from name to index and, when it
 * is rebuilt, point their live delegating elements at the newly found targets.
 */
#include "datamodel/ExtendedInformation.h"
#include "platform/NumberText.h"

#include <cstring>

namespace
{
// Differs, NaN counting as different from everything.
bool differs (float a, float b) { return ! (a == b); }
} // namespace

// The %g format keeps six significant digits and drops trailing zeros, so 0.5 reads "0.5" and
// 1234567 reads "1.23457e+06".
juce::String ExtendedPluginInstanceElement::getText()
{
    switch (kind)
    {
        case numeric: return juce::String (platform::formatString ("%g", (double) value));
        case text: return itemText;
        default: return {};
    }
}

void ExtendedPluginInstanceElement::setNumeric (const juce::String& newName, float newValue, float start, float end)
{
    if (kind == numeric)
    {
        if (newName != name)
        {
            name = newName;
            notify (&ElementListener::nameChanged);
        }
        // The range is stored and announced before the value, so a listener that handles
        // valueChanged already sees the range the new value belongs to.
        if (differs (start, rangeStart) || differs (end, rangeEnd))
        {
            rangeStart = start;
            rangeEnd = end;
            notify (&ElementListener::rangeChanged);
        }
        // A NaN value compares as different even from itself, so it is announced on every call.
        if (differs (newValue, value))
        {
            value = newValue;
            notify (&ElementListener::valueChanged);
        }
        return;
    }

    // All fields are in place before the one notification, so listeners never see the new kind
    // with leftovers of the old one.
    kind = numeric;
    name = newName;
    value = newValue;
    rangeStart = start;
    rangeEnd = end;
    itemText = {};
    notify (&ElementListener::elementChanged);
}

void ExtendedPluginInstanceElement::setText (const juce::String& newName, const juce::String& newText)
{
    if (kind == text)
    {
        if (newName != name)
        {
            name = newName;
            notify (&ElementListener::nameChanged);
        }
        if (newText != itemText)
        {
            itemText = newText;
            notify (&ElementListener::textChanged);
        }
        return;
    }

    kind = text;
    name = newName;
    itemText = newText;
    // Zeroing the numbers keeps a text item from carrying a value or range over from an earlier
    // numeric item.
    value = rangeStart = rangeEnd = 0.0f;
    notify (&ElementListener::elementChanged);
}

void ExtendedPluginInstanceElement::setNone()
{
    // An element that is already empty stays silent, so repeated refreshes without information
    // cause no notifications.
    if (kind == none)
        return;
    kind = none;
    name = {};
    itemText = {};
    value = rangeStart = rangeEnd = 0.0f;
    notify (&ElementListener::elementChanged);
}

//==============================================================================
ExtendedPluginInstanceDataModel::ExtendedPluginInstanceDataModel (PluginWrapper* wrapper)
{
    auto* self = static_cast<TypedSignalListener<void>*> (this);
    // The handlers are connected before the wrapper is set, because the last line relies on them
    // to register this model and load the information.
    hasListeners.connect (self, [this] { informationChanged (information.get()); });
    information.connect (self, [this] (PluginInformation* info) { informationChanged (info); });
    pluginWrapper.connectOldNew (this, &ExtendedPluginInstanceDataModel::wrapperChanged, self);
    pluginWrapper.set (wrapper);
}

ExtendedPluginInstanceDataModel::~ExtendedPluginInstanceDataModel()
{
    stopTimer();
    if (auto* w = pluginWrapper.get())
        w->listeners.removeListener (this);
}

void ExtendedPluginInstanceDataModel::wrapperChanged (PluginWrapper* oldWrapper, PluginWrapper* newWrapper)
{
    if (oldWrapper != nullptr)
        oldWrapper->listeners.removeListener (this);
    if (newWrapper != nullptr)
        newWrapper->listeners.addListener (this, true);

    // Passing through null makes a reload visible to the handlers even if the wrapper returns the
    // same pointer as before.
    information.set (nullptr);
    information.set (newWrapper != nullptr ? newWrapper->getInformation() : nullptr);
}

void ExtendedPluginInstanceDataModel::processorChangedOnUIThread (PluginWrapper* wrapper)
{
    // The wrapper itself stays the same here, so the listener registration is left alone and only
    // the information is reloaded.
    information.set (nullptr);
    information.set (wrapper != nullptr ? wrapper->getInformation() : nullptr);
}

void ExtendedPluginInstanceDataModel::pluginWrapperDeleted (PluginWrapper* wrapper)
{
    // Only the message thread destroys the wrapper the editor uses.
    if (pluginWrapper.get() == wrapper)
        pluginWrapper.set (nullptr);
}

// Runs both for a new information pointer and when observation starts or ends. Nothing is polled
// while unobserved, so the live elements are refreshed in full here to catch up.
void ExtendedPluginInstanceDataModel::informationChanged (PluginInformation* info)
{
    if (info != nullptr && hasListeners.get())
        startTimer (pollIntervalMs);
    else
        stopTimer();

    // The cast relies on createElement making no other element type.
    forEachLiveElement ([this] (const int& index, const std::shared_ptr<NumericDataModelElement>& e)
                        { updateElement (static_cast<ExtendedPluginInstanceElement*> (e.get()), index); });
    lastChangeCounter = info != nullptr ? info->getChangeCounter() : 0;
}

std::shared_ptr<NumericDataModelElement> ExtendedPluginInstanceDataModel::createElement (const int& index)
{
    auto e = std::make_shared<ExtendedPluginInstanceElement>();
    // Polling touches only items that changed, so a new element has to be filled here. An index
    // outside the list still yields an element, of kind none.
    updateElement (e.get(), index);
    return e;
}

// Accepts a null element: the item is still read, and only the push into the element is skipped.
void ExtendedPluginInstanceDataModel::updateElement (ExtendedPluginInstanceElement* e, int index)
{
    auto* info = information.get();
    // The bounds are checked on each call because an element can outlive the list it was made for:
    // index 5 becomes empty when the new list has 3 items.
    if (info == nullptr || index < 0 || index >= info->getNumItems())
    {
        if (e != nullptr)
            e->setNone();
        return;
    }

    const auto name = info->getItemName (index);
    switch (info->getItemType (index))
    {
        case PluginInformation::numberItem:
        {
            const auto value = info->getItemValue (index);
            const auto range = info->getItemRange (index);
            if (e != nullptr)
                e->setNumeric (name, value, range.first, range.second);
            break;
        }
        case PluginInformation::textItem:
        {
            const auto text = info->getItemText (index);
            if (e != nullptr)
                e->setText (name, text);
            break;
        }
        case PluginInformation::dataItem:
            // The block is the caller's: owned here, so dropping it frees it.
            info->getItemData (index).reset();
            if (e != nullptr)
                e->setNone();
            break;
        default:
            if (e != nullptr)
                e->setNone();
            break;
    }
}

void ExtendedPluginInstanceDataModel::timerCallback()
{
    auto* info = information.get();
    if (info == nullptr)
        return;

    // The counter is fetched before the items are read, so a change that arrives during the pass
    // is found by the next poll. With 5 stored and 8 reported, this pass handles what changed
    // since 5 and the next one starts from 8.
    const auto since = lastChangeCounter;
    lastChangeCounter = info->getChangeCounter();
    if (! info->hasChangedSince (since))
        return;

    const int n = info->getNumItems();
    for (int i = 0; i < n; ++i)
        if (info->hasItemChangedSince (i, since))
        {
            // Null when nobody holds an element for this index, which updateElement allows.
            auto live = findLiveElement (i);
            updateElement (static_cast<ExtendedPluginInstanceElement*> (live.get()), i);
        }
}

//==============================================================================
NamedExtendedPluginInstanceDataModel::NamedExtendedPluginInstanceDataModel (ExtendedPluginInstanceDataModel* model) : items (model)
{
    items->information.connect (static_cast<TypedSignalListener<void>*> (this),
                                [this] (PluginInformation* info) { rebuildNameIndex (info); });
    // Covers information that was already present before the handler was connected.
    rebuildNameIndex (items->information.get());
}

void NamedExtendedPluginInstanceDataModel::rebuildNameIndex (PluginInformation* info)
{
    nameIndex.clear();
    const int n = info != nullptr ? info->getNumItems() : 0;
    // Later items overwrite earlier ones of the same name: with "Gain" at 0 and 3, the name leads
    // to 3.
    for (int i = 0; i < n; ++i)
        nameIndex[info->getItemName (i)] = i;

    // Elements already handed out stay the same objects and only their target changes; a name that
    // is gone gets a null target.
    forEachLiveElement ([this] (const juce::String& name, const std::shared_ptr<NumericDataModelElement>& e)
                        { static_cast<DelegatingElement&> (*e).element.set (lookUp (name)); });
}

std::shared_ptr<NumericDataModelElement> NamedExtendedPluginInstanceDataModel::lookUp (const juce::String& name)
{
    auto found = nameIndex.find (name);
    return found != nameIndex.end() ? items->getElement (found->second) : nullptr;
}

std::shared_ptr<NumericDataModelElement> NamedExtendedPluginInstanceDataModel::createElement (const juce::String& name)
{
    // The wrapper element is made even for an unknown name, so it can gain a target at a later
    // rebuild.
    return std::make_shared<DelegatingElement> (lookUp (name));
}

//==============================================================================
NamedPluginParameterDataModel::NamedPluginParameterDataModel (PluginWrapper* wrapper, NumericDataModel<int>* parameterElements)
    : parameters (parameterElements)
{
    pluginWrapper.connectOldNew (this, &NamedPluginParameterDataModel::wrapperChanged, static_cast<TypedSignalListener<void>*> (this));
    // With the handler connected first, this call registers the listener and builds the index.
    pluginWrapper.set (wrapper);
}

NamedPluginParameterDataModel::~NamedPluginParameterDataModel()
{
    if (auto* w = pluginWrapper.get())
        w->listeners.removeListener (this);
}

void NamedPluginParameterDataModel::pluginWrapperDeleted (PluginWrapper* wrapper)
{
    if (pluginWrapper.get() == wrapper)
        pluginWrapper.set (nullptr);
}

void NamedPluginParameterDataModel::wrapperChanged (PluginWrapper* oldWrapper, PluginWrapper* newWrapper)
{
    if (oldWrapper != nullptr)
        oldWrapper->listeners.removeListener (this);
    if (newWrapper != nullptr)
        newWrapper->listeners.addListener (this, true);
    // A null wrapper leaves the index empty, which detaches all live elements from their
    // parameters.
    rebuildNameIndex (newWrapper);
}

void NamedPluginParameterDataModel::rebuildNameIndex (PluginWrapper* wrapper)
{
    nameIndex.clear();
    const int n = wrapper != nullptr ? wrapper->getNumParameters() : 0;
    for (int i = 0; i < n; ++i)
        nameIndex[wrapper->getParameterName (i)] = i;

    forEachLiveElement ([this] (const juce::String& name, const std::shared_ptr<NumericDataModelElement>& e)
                        { static_cast<DelegatingElement&> (*e).element.set (lookUp (name)); });
}

std::shared_ptr<NumericDataModelElement> NamedPluginParameterDataModel::lookUp (const juce::String& name)
{
    auto found = nameIndex.find (name);
    // The index found by name is used as the key into the parameter model, so both must number the
    // parameters alike.
    return found != nameIndex.end() && parameters != nullptr ? parameters->getElement (found->second) : nullptr;
}

std::shared_ptr<NumericDataModelElement> NamedPluginParameterDataModel::createElement (const juce::String& name)
{
    return std::make_shared<DelegatingElement> (lookUp (name));
}
