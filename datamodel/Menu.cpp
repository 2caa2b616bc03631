/*
 * Builds menu trees and keeps one in step with an element's positions. In that tree an item's id
 * is its position + 1, which leaves 0 for no selection. rebuild() replaces the tree and sets the
 * properties, while a mere value change only moves the selection. A selection or gesture set from
 * outside reaches the element through the object's own connections, which are blocked while it
 * sets those properties itself.
 */
#include "datamodel/Menu.h"

std::shared_ptr<MenuItem> MenuItem::addItem (int32_t itemId, const juce::String& itemText, bool isEnabled)
{
    auto child = std::make_shared<MenuItem>();
    child->text = itemText;
    child->id = itemId;
    child->enabled = isEnabled;
    child->kind = item;
    children.push_back (child);
    return child;
}

std::shared_ptr<MenuItem> MenuItem::addSubMenu (const juce::String& subMenuText, bool isEnabled)
{
    auto child = std::make_shared<MenuItem>();
    child->text = subMenuText;
    child->id = -1;
    child->enabled = isEnabled;
    child->kind = subMenu;
    children.push_back (child);
    return child;
}

std::shared_ptr<MenuItem> MenuItem::findItem (int32_t itemId) const
{
    for (auto& child : children)
    {
        if (child->id == itemId)
            return child;
        if (child->kind == subMenu)
            if (auto found = child->findItem (itemId))
                return found;
    }
    return {};
}

juce::PopupMenu MenuItem::createPopupMenu() const
{
    juce::PopupMenu menu;
    for (auto& child : children)
    {
        // Skipping a sub-menu with an empty title drops everything below it too.
        if (child->text.isEmpty())
            continue;
        if (child->kind == subMenu)
            menu.addSubMenu (child->text, child->createPopupMenu(), child->enabled);
        else
            menu.addItem (child->id, child->text, child->enabled, false);
    }
    return menu;
}

//==============================================================================
Menu::Menu (const juce::String& title) : root (std::make_shared<MenuItem>())
{
    root->text = title;
    root->id = -1;
    root->kind = MenuItem::subMenu;
}

void Menu::clear()
{
    root->children.clear();
    // Listeners of this signal run while selectedId still holds the old id.
    changed.emit();
    selectedId.set (-1);
}

//==============================================================================
DataModelToMenuItem::ScopedBlock::ScopedBlock (DataModelToMenuItem& o) : owner (o), blockedHere (! o.blocked)
{
    // Only the outermost block acts. If a property set during rebuild() leads back into
    // valueChanged, the inner block must not lift the outer one when it ends.
    if (! blockedHere)
        return;
    owner.blocked = true;
    for (auto& c : owner.connections)
        c.setBlocked (true);
}

DataModelToMenuItem::ScopedBlock::~ScopedBlock()
{
    if (! blockedHere)
        return;
    for (auto& c : owner.connections)
        c.setBlocked (false);
    owner.blocked = false;
}

DataModelToMenuItem::DataModelToMenuItem (std::shared_ptr<NumericDataModelElement> element) : accessor (std::move (element), this)
{
    auto* owner = static_cast<TypedSignalListener<void>*> (this);
    connections.emplace_back (selectedId.connect (this, &DataModelToMenuItem::selectionChosen, owner));
    connections.emplace_back (gestureInProgress.connect (this, &DataModelToMenuItem::gestureChanged, owner));
    rebuild();
}

DataModelToMenuItem::~DataModelToMenuItem()
{
    for (auto& c : connections)
        c.disconnect();
    // The accessor is destroyed only after this body, so it must stop calling its owner first.
    accessor.setListener (nullptr);
}

void DataModelToMenuItem::rebuild()
{
    ScopedBlock block (*this);

    const int maxIndex = accessor.isValid() ? accessor.getMaxIndex() : -1;
    // maxIndex is one less than the number of positions: 9999 still gets a menu, 10000 gets none.
    if (accessor.isValid() && maxIndex < maxListPositions)
    {
        // The tree comes first and the selection last, so a listener of selectedId finds the new
        // tree in menuItem. The other branch clears the selection before it drops the tree.
        menuItem.set (buildTree (maxIndex));
        valid.set (true);
        enabled.set (accessor.isSettable());
        gestureInProgress.set (false);
        selectedId.set (accessor.getIndex() + 1);
    }
    else
    {
        valid.set (false);
        enabled.set (false);
        selectedId.set (0);
        gestureInProgress.set (false);
        menuItem.set (nullptr);
    }
}

std::shared_ptr<MenuItem> DataModelToMenuItem::buildTree (int maxIndex)
{
    auto root = std::make_shared<MenuItem>();
    root->text = accessor.getName();
    root->id = -1;
    root->kind = MenuItem::subMenu;

    using Path = std::vector<std::pair<juce::String, std::shared_ptr<MenuItem>>>;
    Path previous;
    for (int i = 0; i <= maxIndex; ++i)
    {
        const auto segments = accessor.getTextPathForIndex ((unsigned int) i);
        const int n = segments.size();
        Path current;
        bool onPrevious = true;
        for (int j = 0; j < n; ++j)
        {
            const auto& text = segments[j];
            // Consecutive positions share entries while their paths agree from the start.
            // Osc/Sine, Osc/Saw and Off give one Osc holding items 1 and 2, then item 3. A later
            // Osc/Square would open a second Osc, since only the path just before is compared. The
            // last segment is not shared, so equal names keep separate ids.
            if (onPrevious && j < n - 1 && j < (int) previous.size() && previous[(size_t) j].first == text)
            {
                current.emplace_back (text, previous[(size_t) j].second);
                continue;
            }
            // Without this, B/X/2 following A/X/1 would put its item under the X of A.
            onPrevious = false;
            auto& parent = j == 0 ? root : current[(size_t) j - 1].second;
            auto node = j < n - 1 ? parent->addSubMenu (text, text.isNotEmpty()) : parent->addItem (i + 1, text, text.isNotEmpty());
            current.emplace_back (text, node);
        }
        previous = std::move (current);
    }
    return root;
}

void DataModelToMenuItem::valueChanged (Element)
{
    // Mirroring the element is no choice of the user: writing it back would snap host
    // automation to a position and report it to the host as an edit.
    ScopedBlock block (*this);
    selectedId.set (accessor.getIndex() + 1);
}

void DataModelToMenuItem::selectionChosen (int id)
{
    // Ids 0 and -1 name no position, and id - 1 would wrap to a huge index in the cast.
    if (enabled.get() && id > 0)
        accessor.setIndex ((unsigned int) (id - 1));
}

void DataModelToMenuItem::gestureChanged (bool inProgress)
{
    if (enabled.get())
        accessor.setGestureInProgress (inProgress);
}
