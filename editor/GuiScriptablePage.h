#pragma once

#include "editor/ActionHandlerFactory.h"
#include "editor/GuiScriptableContainerComponent.h"
#include "editor/PageDescription.h"
#include "touchwidgets/TlxLookAndFeel.h"

#include <map>
#include <memory>

// Asks another data model after renaming the path through a handle remapping.
class RemappingDataModelView : public NumericDataModel<juce::String>
{
public:
    RemappingDataModelView (NumericDataModel<juce::String>& innerModel, HandleRemapping remappingToUse)
        : inner (&innerModel), remapping (std::move (remappingToUse))
    {
    }

    std::shared_ptr<NumericDataModelElement> getElement (const juce::String& name) override
    {
        return inner->getElement (remapping.remap (name));
    }

private:
    NumericDataModel<juce::String>* inner;
    HandleRemapping remapping;
};

// What the editor window shows: one container per tab, side by side in index order on one
// content component inside a viewport that is one tab wide, with a horizontal scroll bar when
// the tabs need more room than the first. The page also turns the handler names of its
// widgets' actions into callables. Message thread only.
class GuiScriptablePage : public ActionHandlerFactory
{
public:
    static constexpr int scrollBarThickness = 14;

    // tabCount -1 builds every tab. `parent` gets the handler names the page does not know;
    // it may be null.
    GuiScriptablePage (PageDescription& description, NumericDataModel<juce::String>& dataModel, int tabCount, ActionHandlerFactory* parent);
    ~GuiScriptablePage() override;

    juce::Component* getViewport() noexcept { return &viewport; }
    juce::Rectangle<int> getFirstTabBounds() const noexcept { return firstTabBounds; }
    // The content's height, plus the scroll bar's when it is shown.
    int getRequiredHeight() const;

    ActionHandler createActionHandler (const juce::String& handler, const juce::String& handleName, const juce::String& additionalData,
                                       NumericDataModel<juce::String>& dataModel, HandleRemapping remapping) override;

    juce::Component& getContent() noexcept { return content; }
    juce::Viewport& getViewportObject() noexcept { return viewport; }
    const std::map<TabIndex, std::unique_ptr<GuiScriptableContainerComponent>>& getTabs() const noexcept { return tabs; }

private:
    ActionHandler createMenuOverlayHandler (NumericDataModel<juce::String>& dataModel, HandleRemapping remapping);
    static ActionHandler createToggleSwitchHandler (std::shared_ptr<NumericDataModelElement> element);

    ActionHandlerFactory* parent;
    std::unique_ptr<NonScaledComboBoxLookAndFeel> comboLookAndFeel;
    juce::Component content;
    std::unique_ptr<SquaredScrollbarLookAndFeel> scrollBarLookAndFeel;
    juce::Viewport viewport;
    std::map<TabIndex, std::unique_ptr<GuiScriptableContainerComponent>> tabs;
    juce::Rectangle<int> firstTabBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiScriptablePage)
};
