/*
 * Shows a menu as a column of rows and keeps one of them focused. setMenu builds the rows, and
 * focusedRow is the shared state: writing a new value to it makes the list give that row keyboard
 * focus, and an enabled row then takes the hardware focus. Activating a plain row emits its id
 * through itemChosen, while a submenu row asks for its page through subMenuRequested. An id of -1
 * reports that the list was left without a choice.
 */
#include "touchwidgets/TouchList.h"

#include "touch/Fonts.h"
#include "touch/ImageStore.h"
#include "touch/TouchPalette.h"

#include <cstddef>

namespace EmbeddedData
{
extern const unsigned char imageListTick[];
extern const std::size_t imageListTickSize;
extern const unsigned char imageListArrow[];
extern const std::size_t imageListArrowSize;
} // namespace EmbeddedData

namespace
{
const juce::Colour& rowBackground = TouchPalette::menuBackground;
const juce::Colour& focusedRowBackground = TouchPalette::menuFocusedItem;
const juce::Colour& separatorColour = TouchPalette::menuItem1;
constexpr float rowTextHeight = 38.03f;

juce::Font numberFont() { return Fonts::getTitilliumFont (Fonts::bold, rowTextHeight).boldened(); }
juce::Font entryFont() { return Fonts::getTitilliumFont (Fonts::thin, rowTextHeight); }
} // namespace

TouchList::ListItem::ListItem (TouchList* l, const juce::String& t, const juce::Image* tick, int id, int i, bool e, int n, int s, int k,
                               std::shared_ptr<MenuItem> sub)
    : list (l), tickImage (tick), text (t), enabled (e), itemId (id), index (i), numbered (n), separator (s), subMenu (std::move (sub)),
      kind (k), arrowImage (ImageStore::fromMemory (EmbeddedData::imageListArrow, EmbeddedData::imageListArrowSize))
{
    setWantsKeyboardFocus (true);
    // Being opaque means nothing behind the row is drawn, so paint has to fill the whole area
    // first.
    setOpaque (true);
}

void TouchList::ListItem::activate()
{
    if (kind == plain)
    {
        if (! enabled)
            return;
        // Set before the emit, because a listener may close the list. The loss of focus would
        // otherwise be reported as leaving without a choice.
        list->itemWasChosen = true;
        list->itemChosen.emit (itemId);
    }
    else if (kind == subMenuRow)
    {
        list->openSubMenu (subMenu);
    }
}

int TouchList::ListItem::getNumberColumnWidth() const
{
    if (numbered != 1)
        return 0;
    if (itemId == idWithoutNumber)
        return 1;
    juce::String widest ("999");
    // Reserves three digits plus one for each digit of itemId / 10. An id of 7 measures "999", 42
    // measures "9999" and 123 measures "99999".
    if (const int tens = itemId / 10; tens > 0)
        widest += juce::String::repeatedString ("9", juce::String (tens).length());
    return numberFont().getStringWidth (widest);
}

// The number shown is the row's position counted from 1, not its id, although the column width
// comes from the id.
juce::String TouchList::ListItem::getNumberText() const
{
    return itemId == idWithoutNumber ? juce::String ("-") : juce::String (index + 1);
}

void TouchList::ListItem::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // With a width of 500 the right margin is 30 and the left gap 60. Without a number column the
    // text starts at 60 and is 380 wide, less the arrow.
    const int m = (int) (w * 0.06);
    const float gap = w * 0.12f;
    const int gi = (int) gap;

    g.fillAll (hasHWFocus() ? focusedRowBackground : rowBackground);

    const int nw = getNumberColumnWidth();
    // White also serves the number below. The darker colour is set after it, so a disabled row
    // dims only its text.
    g.setColour (juce::Colours::white);
    if (ticked && tickImage != nullptr)
        g.drawImageAt (*tickImage, w - m - tickImage->getWidth(), h / 2 - tickImage->getHeight() / 2);

    if (numbered == 1)
    {
        g.setFont (numberFont());
        g.drawText (getNumberText(), gi, 0, nw, h, juce::Justification::centredLeft, true);
    }

    g.setFont (entryFont());
    if (! enabled)
        g.setColour (juce::Colours::white.darker (0.5f));
    // The arrow's width is kept free on every row, so texts line up.
    g.drawText (text, nw + gi, 0, w - 2 * m - nw - gi - arrowImage.getWidth(), h, juce::Justification::centredLeft, true);

    if (separator == 1)
    {
        g.setColour (separatorColour);
        g.drawLine (gap, (float) h - 1.0f, (float) w, (float) h - 1.0f);
    }

    if (kind == subMenuRow)
        g.drawImageAt (arrowImage, w - m - arrowImage.getWidth(), (h - arrowImage.getHeight()) / 2);
}

void TouchList::ListItem::mouseUp (const juce::MouseEvent& e)
{
    // A release that ends a drag does not count as a click, so dragging across the list chooses
    // nothing.
    if (e.mouseWasClicked())
        activate();
}

void TouchList::ListItem::focusGained (FocusChangeType)
{
    if (enabled)
        grabHWFocus();
    // The background depends on the hardware focus, so the row is drawn again after it may have
    // moved.
    repaint();
}

void TouchList::ListItem::focusLost (FocusChangeType) { repaint(); }

// Returns true for a command that is used up here. Command 1 opens a submenu and counts as handled
// on plain rows too, where it does nothing.
bool TouchList::ListItem::handleHWCommand (int command)
{
    switch (command)
    {
        case 0: list->backRequested.emit(); return true;
        case 1:
            if (kind == subMenuRow)
                list->openSubMenu (subMenu);
            return true;
        case 2: list->moveFocus (-1); return true;
        case 3: list->moveFocus (+1); return true;
        default: return false;
    }
}

void TouchList::ListItem::handleHWKey (int key)
{
    if (key == enterKey)
        activate();
}

void TouchList::ListItem::hwEncoder (signed char steps, bool) { list->moveFocus (steps); }

//==============================================================================
TouchList::TouchList (bool numbers)
    : tickImage (ImageStore::fromMemory (EmbeddedData::imageListTick, EmbeddedData::imageListTickSize)), withNumbers (numbers)
{
    setWantsKeyboardFocus (true);
    setOpaque (true);
    // Code that wants to move the focus writes focusedRow, and this connection does the rest.
    focusedRow.connect (static_cast<TypedSignalListener<void>*> (this), [this] (const int& row) { focusRowChanged (row); });
}

TouchList::~TouchList() { removeAllChildren(); }

void TouchList::setMenu (std::shared_ptr<MenuItem> menu, int focusRow)
{
    // The rows are detached before their owner `rows` deletes them. itemWasChosen is reset only
    // afterwards, so focus lost through this removal after a choice is not reported as -1.
    removeAllChildren();
    rows.clear();
    itemIds.clear();
    tickedRow = -1;
    itemWasChosen = false;

    if (menu == nullptr)
        return;

    for (auto& c : menu->children)
    {
        if (c == nullptr)
            continue;

        std::unique_ptr<ListItem> row;
        const int index = (int) itemIds.size();
        // Empty submenus and other kinds of entry get no row, so row numbers can differ from
        // positions in the menu. An item, an empty submenu and an item become rows 0 and 1, and
        // focusRow counts those rows.
        if (c->kind == MenuItem::subMenu && ! c->children.empty())
            row = std::make_unique<ListItem> (this, c->text, &tickImage, c->id, index, true, 0, 0, ListItem::subMenuRow, c);
        else if (c->kind == MenuItem::item)
            row = std::make_unique<ListItem> (this, c->text, &tickImage, c->id, index, c->enabled, 0, 0, ListItem::plain, nullptr);
        else
            continue;

        auto* added = rows.add (std::move (row));
        addAndMakeVisible (added);
        itemIds.insert (added->itemId);
        if (rowHeight > 0)
            added->setBounds (0, rowHeight * (rows.size() - 1), getWidth(), rowHeight);
    }

    // The rows are new even when the row number is the same. In that case no change is signalled,
    // so the row is given focus directly.
    if (focusedRow.get() != focusRow)
        focusedRow = focusRow;
    else if (isValidRow (focusRow) && rows[focusRow]->isShowing())
        rows[focusRow]->grabKeyboardFocus();
}

// Moves the focus along with the tick. A row number that isValidRow rejects removes the old tick
// and sets no new one.
void TouchList::setTickedRow (int row)
{
    if (isValidRow (tickedRow))
    {
        rows[tickedRow]->ticked = false;
        rows[tickedRow]->repaint();
    }
    tickedRow = row;
    focusedRow = row;
    if (isValidRow (row))
    {
        rows[row]->ticked = true;
        rows[row]->repaint();
    }
}

juce::Rectangle<int> TouchList::getRowBounds (int row) const { return { 0, row * rowHeight, getWidth(), rowHeight }; }

// Looks for an enabled row in the direction of the step. With five rows, row 3 disabled and the
// focus on 2, a step of 1 tries 3 and lands on 4. A step past either end is first clamped to the
// last row there.
bool TouchList::moveFocus (int step)
{
    // A step of 0 has no direction to search in.
    const int n = rows.size();
    if (step == 0 || n == 0)
        return true;

    const int direction = step > 0 ? 1 : -1;
    int c = focusedRow.get() + step;
    for (;;)
    {
        c = juce::jlimit (0, n - 1, c);
        if (rows[c]->enabled)
        {
            focusedRow = c;
            return true;
        }
        // A disabled row at either end stops the search and leaves the focus where it was. This
        // check also guarantees that the loop ends.
        if (c == 0 || c == n - 1)
            return true;
        c += direction;
    }
}

void TouchList::openSubMenu (std::shared_ptr<MenuItem> entry)
{
    if (entry == nullptr)
        return;
    juce::String title;
    // The title is the text of the row that holds this same menu object. It stays empty if no row
    // does.
    for (auto* row : rows)
        if (row->subMenu == entry)
        {
            title = row->text;
            break;
        }
    subMenuRequested.emit (MenuData { entry, title });
}

HWFocusable* TouchList::getDefaultHWFocusable()
{
    const int row = focusedRow.get();
    return isValidRow (row) ? rows[row] : nullptr;
}

void TouchList::paintBelowHWFocus (juce::Graphics& g) { g.fillAll (rowBackground); }

void TouchList::focusRowChanged (int row)
{
    // JUCE gives keyboard focus only to a component that is showing. A row picked earlier gets it
    // later, when focusGained runs this again.
    if (isValidRow (row) && rows[row]->isShowing())
        rows[row]->grabKeyboardFocus();
}

void TouchList::focusGained (FocusChangeType)
{
    focusRowChanged (focusedRow.get());
    // An empty list has nothing to choose, so it reports -1 as soon as it gets focus.
    if (rows.isEmpty())
        itemChosen.emit (-1);
}

void TouchList::focusOfChildComponentChanged (FocusChangeType cause)
{
    TouchHWFocusablesContainer::focusOfChildComponentChanged (cause);
    // The `true` counts focus on a child as well, so moving from row to row is not taken as
    // leaving the list.
    if (! hasKeyboardFocus (true) && ! itemWasChosen)
        itemChosen.emit (-1);
}

void TouchList::resized()
{
    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, i * rowHeight, getWidth(), rowHeight);
}
