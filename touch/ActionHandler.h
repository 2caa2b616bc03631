#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

// What a page runs for an action of a definition, given the component it happened on. May be
// empty.
using ActionHandler = std::function<void (const juce::Component*)>;

// A definition's actions in file order: the kind of each and its handler.
template <typename Kind>
using ActionList = std::vector<std::pair<Kind, ActionHandler>>;
