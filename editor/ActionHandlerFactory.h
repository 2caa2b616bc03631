#pragma once

#include "datamodel/NumericDataModel.h"
#include "touch/ActionHandler.h"
#include "touch/HandleRemapping.h"

// Turns the action records of a page's definitions into callables; implemented by the page.
class ActionHandlerFactory
{
public:
    virtual ~ActionHandlerFactory() = default;

    // The callable for one action, with the remapping that applies where the action is used.
    // An empty function means the action does nothing.
    virtual ActionHandler createActionHandler (const juce::String& handler, const juce::String& handleName,
                                               const juce::String& additionalData, NumericDataModel<juce::String>& dataModel,
                                               HandleRemapping remapping) = 0;
};
