/*
 * Builds the tabs through the page description, lays them out from left to right and answers their
 * requests for action handlers. buildComponent gets this page as its factory while the constructor
 * is still working, so the members that createActionHandler uses must be ready by then. Handlers
 * made here hold shared model elements and a checked pointer to the content instead of the page,
 * so they can outlive it. Teardown empties the tabs before it detaches the look and feels.
 */
#include "editor/GuiScriptablePage.h"

#include "datamodel/ElementHandle.h"
#include "datamodel/Menu.h"

GuiScriptablePage::GuiScriptablePage (PageDescription& description, NumericDataModel<juce::String>& dataModel, int tabCount,
                                      ActionHandlerFactory* parentFactory)
    : parent (parentFactory), comboLookAndFeel (std::make_unique<NonScaledComboBoxLookAndFeel>()),
      scrollBarLookAndFeel (std::make_unique<SquaredScrollbarLookAndFeel>())
{
    // Components below the content that set no look and feel of their own inherit this one, and
    // the overlay menus fetch it from here.
    content.setLookAndFeel (comboLookAndFeel.get());
    viewport.setViewedComponent (&content, false);
    // Scrolled by its bar, never by keys. JUCE's viewport takes the keyboard focus for its arrow
    // keys, and so a click on any widget in it that uses no key: in a plug-in that would take the
    // host's keys (its transport's space bar) away on a click on a label or a button.
    viewport.setWantsKeyboardFocus (false);

    // A constructor that throws runs no destructor, so the catch block undoes the links by hand
    // before the members go.
    try
    {
        int width = 0, height = 0;
        description.forEachTab (tabCount,
                                [&] (TabIndex tabIndex, TabDescription tab)
                                {
                                    // Built before the map entry exists, so a throw leaves no
                                    // empty entry in tabs.
                                    auto container =
                                        std::make_unique<GuiScriptableContainerComponent> (tab.buildComponent (dataModel, *this));
                                    auto& placed = *(tabs[tabIndex] = std::move (container));
                                    // Each tab starts at the right edge of the one before: widths
                                    // of 300 and 200 give positions 0 and 300 and a content 500
                                    // wide.
                                    placed.setTopLeftPosition (width, 0);
                                    width = placed.getRight();
                                    height = juce::jmax (height, placed.getHeight());
                                    // Keeps the first tab that has an area; an empty one ahead of
                                    // it is passed over.
                                    if (firstTabBounds.getWidth() <= 0 || firstTabBounds.getHeight() <= 0)
                                        firstTabBounds = placed.getBounds();
                                    content.addAndMakeVisible (placed);
                                });
        content.setSize (width, height);
    }
    catch (...)
    {
        tabs.clear();
        viewport.setViewedComponent (nullptr, false);
        content.setLookAndFeel (nullptr);
        throw;
    }

    // Equal bounds mean that nothing lies beyond the first tab. Without tabs both are empty, and
    // no bar is shown either.
    if (content.getBounds() == firstTabBounds)
    {
        viewport.setScrollBarsShown (false, false, false, false);
    }
    else
    {
        viewport.getHorizontalScrollBar().setLookAndFeel (scrollBarLookAndFeel.get());
        viewport.getHorizontalScrollBar().setAutoHide (false);
        viewport.setScrollBarThickness (scrollBarThickness);
        viewport.setScrollBarsShown (false, true, false, false);
    }
}

GuiScriptablePage::~GuiScriptablePage()
{
    // The widgets go first, while the look and feels they inherit still exist.
    tabs.clear();
    viewport.getHorizontalScrollBar().setLookAndFeel (nullptr);
    viewport.setViewedComponent (nullptr, false);
    content.setLookAndFeel (nullptr);
}

int GuiScriptablePage::getRequiredHeight() const
{
    return content.getHeight() + (viewport.isHorizontalScrollBarShown() ? viewport.getScrollBarThickness() : 0);
}

ActionHandler GuiScriptablePage::createActionHandler (const juce::String& handler, const juce::String& handleName,
                                                      const juce::String& additionalData, NumericDataModel<juce::String>& dataModel,
                                                      HandleRemapping remapping)
{
    // A name settled here can end in an empty handler and is then not offered to the parent, as
    // with an overlay other than the menu.
    if (handler == "Show Overlay")
        return additionalData == "menu overlay" ? createMenuOverlayHandler (dataModel, std::move (remapping)) : ActionHandler();

    if (handler == "Focus Lost")
        return {};

    if (handler == "Toggle Switch")
        return createToggleSwitchHandler (dataModel.getElement (remapping.remap (handleName)));

    // Tor-bin actions belong to pages of the hardware's own screen, never to an outer factory.
    if (handler != "Tor-bin" && parent != nullptr)
        return parent->createActionHandler (handler, handleName, additionalData, dataModel, std::move (remapping));

    return {};
}

ActionHandler GuiScriptablePage::createToggleSwitchHandler (std::shared_ptr<NumericDataModelElement> element)
{
    return [element] (const juce::Component*)
    {
        const ElementHandle handle (element, nullptr);
        const auto range = handle.getValueRange();
        const double low = range.getStart(), high = range.getEnd();
        // Compared with the middle of the range, so ranges not starting at 0 toggle too.
        const double middle = low + (high - low) * 0.5;
        const double value = handle.getValue();

        handle.setGestureInProgress (true);
        // A value exactly on the middle goes up: in a range of 1 to 3, 2 becomes 3 and 3 becomes
        // 1.
        handle.setValue (value > middle ? low : high);
        handle.setGestureInProgress (false);
    };
}

ActionHandler GuiScriptablePage::createMenuOverlayHandler (NumericDataModel<juce::String>& dataModel, HandleRemapping remapping)
{
    // The action's remapping names the element the menu edits as "Data".
    RemappingDataModelView view (dataModel, std::move (remapping));
    // Looked up once, here: the view is a local, and the handler keeps just the element.
    auto element = view.getElement ("Data");
    juce::Component::SafePointer<juce::Component> contentRef (&content);

    return [element, contentRef] (const juce::Component* target)
    {
        DataModelToMenuItem item (element);
        const auto menuItem = item.menuItem.get();
        if (! item.valid.get() || menuItem == nullptr)
            return;

        auto menu = menuItem->createPopupMenu();
        // A popup menu is no child of the content and inherits nothing from it. If the content is
        // gone, the menu keeps its default look.
        if (auto* c = contentRef.getComponent())
            menu.setLookAndFeel (&c->getLookAndFeel());

        menu.showMenuAsync (makePopupMenuOptions (target, item.selectedId.get()),
                            [element] (int result)
                            {
                                // A dismissed menu changes nothing.
                                if (result <= 0)
                                    return;
                                try
                                {
                                    // The item that opened the menu is gone by now, and the
                                    // element may have changed meanwhile, so validity is checked
                                    // again.
                                    DataModelToMenuItem chosen (element);
                                    if (! chosen.valid.get())
                                        return;
                                    chosen.gestureInProgress.set (true);
                                    chosen.selectedId.set (result);
                                    chosen.gestureInProgress.set (false);
                                }
                                catch (...)
                                {
                                    // Called from the menu's own message: nothing may reach the host.
                                }
                            });
    };
}
