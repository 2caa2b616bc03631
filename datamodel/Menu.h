#pragma once

#include "datamodel/IndexAccessors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// Lists with more positions than this get no menu (a fine-grained element would otherwise
// make millions of entries); the touch widgets' lists use the same limit.
constexpr int maxListPositions = 10000;

// One entry of a menu tree: an item with a result id, or a sub-menu with children.
struct MenuItem
{
    enum Kind : int32_t
    {
        item = 0,
        subMenu = 1
    };

    juce::String text;
    int32_t id = -1;
    bool enabled = true;
    int32_t kind = item;
    std::vector<std::shared_ptr<MenuItem>> children;

    std::shared_ptr<MenuItem> addItem (int32_t itemId, const juce::String& itemText, bool isEnabled = true);
    std::shared_ptr<MenuItem> addSubMenu (const juce::String& subMenuText, bool isEnabled = true);
    // Depth-first: a child is tested before its own children.
    std::shared_ptr<MenuItem> findItem (int32_t itemId) const;
    // Entries with an empty text are left out.
    juce::PopupMenu createPopupMenu() const;
};

// One level of a menu on its way into a list: the sub-menu entry and the title to show.
struct MenuData
{
    std::shared_ptr<MenuItem> menu;
    juce::String title;
};

// A menu owned by a widget: the tree, the selection and a signal for replaced entries.
struct Menu
{
    explicit Menu (const juce::String& title);

    // Removes every entry, emits `changed` and clears the selection.
    void clear();

    std::shared_ptr<MenuItem> root;
    Property<int> selectedId { -1 };
    std::function<void (int)> onItemSelected;
    Signal<void, LockingPolicies::RecursiveMutexLocking> changed;
};

// The menu of an element's positions, built from their text paths (one sub-menu level per
// path segment before the last), with the selection, validity, settability and gesture kept in
// step with the element both ways: setting `selectedId` or `gestureInProgress` writes to the
// element, and the element's changes update them.
class DataModelToMenuItem : public ElementListener, public TypedSignalListener<void>
{
public:
    explicit DataModelToMenuItem (std::shared_ptr<NumericDataModelElement> element);
    ~DataModelToMenuItem() override;

    Property<std::shared_ptr<MenuItem>> menuItem;
    Property<int> selectedId { 0 };
    Property<bool> enabled { false };
    Property<bool> valid { false };
    Property<bool> gestureInProgress { false };

    void rebuild();

private:
    void valueChanged (Element) override;
    void rangeChanged (Element) override { rebuild(); }
    void textChanged (Element) override { rebuild(); }
    void nameChanged (Element) override { rebuild(); }
    void validityChanged (Element) override { rebuild(); }
    void elementChanged (Element) override { rebuild(); }

    void selectionChosen (int id);
    void gestureChanged (bool inProgress);
    std::shared_ptr<MenuItem> buildTree (int maxIndex);

    // Blocks this object's own connections while it updates its properties itself.
    struct ScopedBlock
    {
        explicit ScopedBlock (DataModelToMenuItem& o);
        ~ScopedBlock();
        DataModelToMenuItem& owner;
        bool blockedHere;
    };

    DataModelElementIndexAccessor accessor;
    bool blocked = false;
    std::vector<SignalConnection> connections;
};
