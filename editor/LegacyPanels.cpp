/*
 * Turns a "Panels" XML tree into page data. loadLegacyPanelsFile reads the file and hands the tree
 * to convertLegacyPanels, which makes two levels of definitions: an outer one per distinct
 * XOffset, shown as a tab, and an inner one per panel, holding its background and controls. The
 * reader functions each append one kind of control, after readLegacyControlCommon has read what
 * the kinds share. A panel or control with unusable numbers or images is left out silently, while
 * an unreadable file or a missing "Panels" element throws. Positions are added in 64 bits, since a
 * value from the file may span the full 32-bit range.
 */
#include "editor/LegacyPanels.h"

#include "core/UserXml.h"
#include "touch/Fonts.h"
#include "touch/ImageDecoding.h"
#include "touch/PaletteColours.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <limits>

namespace
{
constexpr uint32_t numLegacyParameters = 4097;
constexpr int highestPanelNumber = 32;
constexpr int highestSubPanel = 3;
// Radio groups beyond this are not plausible pages and would only exhaust memory.
constexpr int maxRadioItems = 4096;

// As juce::String::getIntValue (leading blanks, a sign, digits up to the first other
// character, wrapping to 32 bits), without its overflow on the most negative number.
int32_t toInt (const juce::String& text)
{
    // " -12px" gives -12, and "+5" gives 0 because a plus sign is no digit. Unsigned arithmetic
    // makes the wrapping well defined: 4294967297 gives 1.
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + (uint32_t) (*p - '0');

    return (int32_t) (negative ? 0u - value : value);
}

// Pins values beyond the 32-bit range to its ends, where a plain cast would wrap: 2147483648
// becomes 2147483647.
int32_t toClampedInt (int64_t value)
{
    return (int32_t) std::clamp<int64_t> (value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// The text of the first child node of the first child element `tag`; empty when either is
// missing or the node is not text.
juce::String childText (const juce::XmlElement& parent, const char* tag)
{
    if (auto* child = parent.getChildByName (tag))
        if (auto* first = child->getFirstChildElement())
            if (first->isTextElement())
                return first->getText();
    return {};
}

// A missing element reads as 0, so callers that must tell absence from zero look for the child
// themselves.
int32_t childInt (const juce::XmlElement& parent, const char* tag) { return toInt (childText (parent, tag)); }

juce::Colour childColour (const juce::XmlElement& parent, const char* tag)
{
    const auto text = childText (parent, tag);
    // The text is hexadecimal with alpha in the top byte, so FF102030 is opaque and 102030 is
    // fully transparent.
    return text.isEmpty() ? getPaletteColour (PaletteColourNumber::legacyPanelText) : juce::Colour ((uint32_t) text.getHexValue32());
}

// The image's size, which places its control; empty when the file is missing, damaged or too
// large for one image. An image larger than the page's whole image budget is not decoded here:
// its header places the control, and the page names it as refused when it comes to show it.
juce::Rectangle<int> imageSize (const juce::File& folder, const juce::String& name)
{
    if (name.isEmpty())
        return {};
    const auto file = folder.getChildFile (name);
    const auto declared = ImageDecoding::readDeclaredSize (file);
    if (! declared || declared->width == 0 || declared->height == 0)
        return {};

    const auto budgetPixels = ImageDecoding::maxSkinBytes / ImageDecoding::maxBytesPerPixel;
    // Dividing the limit instead of multiplying the sides avoids an overflow, and for whole
    // numbers the test is just as exact. The zero check above keeps the divisor valid.
    const bool fitsOneImage = declared->width <= ImageDecoding::maxPixels / declared->height;
    // An image within the budget is decoded below instead, so a good header over damaged data
    // still yields an empty size.
    if (fitsOneImage && declared->width > budgetPixels / declared->height)
        return { (int) declared->width, (int) declared->height };

    // Read afresh for each page load: no image outlives the page that named it in a cache.
    return ImageDecoding::fromFile (file).getBounds();
}

LegacyControlCommon readLegacyControlCommon (const juce::XmlElement& e)
{
    static const juce::StringArray styles { "Bold",    "BoldItalic", "Italic",         "Light", "LightItalic",
                                            "Regular", "SemiBold",   "SemiBoldItalic", "Thin",  "ThinItalic" };
    LegacyControlCommon c;
    c.name = e.getStringAttribute ("name");
    c.x = childInt (e, "XPos");
    c.y = childInt (e, "YPos");
    const auto parameter = childInt (e, "Parameter");
    c.handle = "Parameter " + juce::String (parameter);
    // The cast turns a negative number into a huge one, so a single test admits 0 to 4096. A
    // missing Parameter reads as 0 and passes.
    c.valid = (uint32_t) parameter < numLegacyParameters;
    // Counted from 1 in the file and from 0 here: 3 becomes 2. A missing element gives -1, as does
    // 0. Subtracting in 64 bits keeps the lowest 32-bit number from overflowing.
    c.knobIndex = e.getChildByName ("Torbin") != nullptr ? toClampedInt ((int64_t) childInt (e, "Torbin") - 1) : -1;
    c.textColour = childColour (e, "TextColor");
    c.textSize = childInt (e, "TextSize");
    const auto style = childText (e, "TextStyle");
    // The match is case-sensitive; an unlisted or missing style becomes SemiBold.
    c.textStyle = styles.contains (style) ? style : juce::String ("SemiBold");
    c.textJustify = childText (e, "TextJustify");
    return c;
}

ComponentDefinition makeControl (ComponentDataVariant record, juce::Rectangle<int64_t> area)
{
    ComponentDefinition definition;
    definition.componentData = std::move (record);
    definition.bounds.acceptsHWFocus = DefinitionNames::AcceptsFocus::yes;
    definition.bounds.bounds = { (float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight() };
    return definition;
}

juce::Rectangle<int64_t> area (int64_t x, int64_t y, int64_t w, int64_t h) { return { x, y, w, h }; }

template <typename Read>
void forEachChild (const juce::XmlElement& panel, const char* tag, Read&& read)
{
    // The common part is a temporary that lives until `read` returns, so a reader must copy what
    // it keeps.
    for (auto* e : panel.getChildWithTagNameIterator (tag))
        read (*e, readLegacyControlCommon (*e));
}

void readLegacyKnobs (const juce::XmlElement& panel, const juce::File& folder, std::vector<ComponentDefinition>& out)
{
    forEachChild (panel, "Knob",
                  [&] (const juce::XmlElement& e, const LegacyControlCommon& c)
                  {
                      const auto stripName = childText (e, "Image");
                      const auto numFrames = childInt (e, "NumFrames");
                      const auto strip = imageSize (folder, stripName);
                      if (! c.valid || strip.isEmpty() || numFrames == 0)
                          return;

                      // Whole rows only: a strip 6450 high with 100 frames gives 64. A strip with
                      // fewer rows than frames, or a negative count, gives a height of 0, and the
                      // knob is still added.
                      int64_t frameHeight = strip.getHeight() / numFrames;
                      if (frameHeight < 1)
                          frameHeight = 0;
                      const int64_t w = strip.getWidth();

                      ConnectableKnobData record;
                      record.name = c.name;
                      record.filmStrip = stripName;
                      record.numFrames = numFrames;
                      // Only the exact text "False" turns the tooltip off, so a missing element
                      // leaves it on.
                      record.showsTooltip = childText (e, "Tooltip") != "False";
                      record.handleName = c.handle;
                      // XPos and YPos mark the knob's centre: a 64 x 64 frame at 200, 100 starts
                      // at 168, 68. The other control kinds use them as the top-left corner.
                      out.push_back (makeControl (std::move (record), area (c.x - w / 2, c.y - frameHeight / 2, w, frameHeight)));
                  });
}

void readLegacyButtons (const juce::XmlElement& panel, const juce::File& folder, std::vector<ComponentDefinition>& out)
{
    forEachChild (panel, "Button",
                  [&] (const juce::XmlElement& e, const LegacyControlCommon& c)
                  {
                      const auto offName = childText (e, "Image"), onName = childText (e, "ImageSelected");
                      const auto off = imageSize (folder, offName), on = imageSize (folder, onName);
                      if (! c.valid || off.isEmpty() || on.isEmpty())
                          return;

                      ConnectableButtonData record;
                      record.name = c.name;
                      record.onImage = onName;
                      record.offImage = offName;
                      // A lone button is a group of one with the id 1, while radio buttons count
                      // their ids from 0.
                      record.numButtonsInGroup = 1;
                      record.buttonId = 1;
                      record.handleName = c.handle;
                      out.push_back (makeControl (std::move (record), area (c.x, c.y, on.getWidth(), on.getHeight())));
                  });
}

void readLegacyRadioGroups (const juce::XmlElement& panel, const juce::File& folder, std::vector<ComponentDefinition>& out)
{
    forEachChild (panel, "RadioGroup",
                  [&] (const juce::XmlElement& e, const LegacyControlCommon& c)
                  {
                      const auto offName = childText (e, "Image"), onName = childText (e, "ImageSelected");
                      const auto numItems = childInt (e, "NumItems");
                      const int64_t distance = childInt (e, "ItemDistance");
                      const auto off = imageSize (folder, offName), on = imageSize (folder, onName);
                      // A NumItems above the limit drops the group as a whole; it is not cut down
                      // to the limit.
                      if (! c.valid || off.isEmpty() || on.isEmpty() || numItems <= 0 || numItems > maxRadioItems)
                          return;

                      for (int32_t i = 0; i < numItems; ++i)
                      {
                          ConnectableButtonData record;
                          record.name = c.name;
                          record.onImage = onName;
                          record.offImage = offName;
                          record.numButtonsInGroup = numItems;
                          record.buttonId = i;
                          record.handleName = c.handle;
                          // ItemDistance stacks the items downwards: with YPos 100 and a distance
                          // of 20, item 3 lies at 160. A negative distance stacks them upwards,
                          // and a missing one puts them all in the same place.
                          out.push_back (makeControl (std::move (record), area (c.x, c.y + i * distance, on.getWidth(), on.getHeight())));
                      }
                  });
}

void readLegacyComboBoxes (const juce::XmlElement& panel, PageData& page, std::vector<ComponentDefinition>& out)
{
    forEachChild (panel, "ComboBox",
                  [&] (const juce::XmlElement& e, const LegacyControlCommon& c)
                  {
                      if (! c.valid)
                          return;

                      ConnectableComboBoxData record;
                      record.name = c.name;
                      record.textStyle = makeLegacyTextStyle (c, Fonts::getRobotoFont (Fonts::medium, 12.0f).withPointHeight (12.0f));
                      record.style = DefinitionNames::ComboBoxStyle::outlined;
                      record.backgroundColour = juce::Colours::transparentBlack;
                      record.gap = 0;
                      record.handleName = c.handle;
                      // No image gives the size here, so a missing Width or Height leaves that
                      // side at 0.
                      out.push_back (makeControl (std::move (record), area (c.x, c.y, childInt (e, "Width"), childInt (e, "Height"))));

                      if (e.getChildByName ("Dynamic") != nullptr)
                          return; // the element's own texts stay

                      // Empty items are left out, so "A", an empty item and "B" make a list of
                      // two.
                      std::vector<juce::String> items;
                      for (auto* item : e.getChildWithTagNameIterator ("Item"))
                          if (auto* first = item->getFirstChildElement();
                              first != nullptr && first->isTextElement() && first->getText().isNotEmpty())
                              items.push_back (first->getText());

                      // Keyed by parameter, not by control: two boxes on the same parameter share
                      // one list, and the later box sets it. A box without items stores an empty
                      // list.
                      page.replacementStrings[c.handle] = std::move (items);
                  });
}

void readLegacySliders (const juce::XmlElement& panel, std::vector<ComponentDefinition>& out)
{
    // The label font of the number editor the slider becomes: Roboto Bold asked for at 13.
    const auto defaultFont = Fonts::getRobotoFontForStyleFlags (juce::Font::bold, 13.0f);
    forEachChild (panel, "Slider",
                  [&] (const juce::XmlElement& e, const LegacyControlCommon& c)
                  {
                      if (! c.valid)
                          return;

                      ConnectableEditNumberSliderData record;
                      record.name = c.name;
                      record.textStyle = makeLegacyTextStyle (c, defaultFont);
                      record.handleName = c.handle;
                      out.push_back (makeControl (std::move (record), area (c.x, c.y, childInt (e, "Width"), childInt (e, "Height"))));
                  });
}

juce::String uniqueName (const ComponentDefinitions& definitions, juce::String name)
{
    // Each pass adds one star: with "Main" and "Main*" taken, the result is "Main**".
    while (definitions.definitions.count (name) != 0)
        name << "*";
    return name;
}
} // namespace

int32_t makeLegacyJustification (const juce::String& words)
{
    using J = juce::Justification;
    const bool centred = words.containsIgnoreCase ("centred"), top = words.containsIgnoreCase ("top"),
               bottom = words.containsIgnoreCase ("bottom"), left = words.containsIgnoreCase ("left"),
               right = words.containsIgnoreCase ("right");

    // The words are found anywhere in the text, in any order and case. "centred" combines with a
    // single side, and the order of the tests picks it, so "centred top left" gives centredTop.
    if (centred)
    {
        if (top)
            return J::centredTop;
        if (bottom)
            return J::centredBottom;
        if (left)
            return J::centredLeft;
        if (right)
            return J::centredRight;
        return J::centred;
    }
    // Without "centred", a vertical word pairs with a horizontal one: "top left" gives topLeft.
    // Top beats bottom and left beats right when both appear.
    if (top)
        return left ? J::topLeft : (right ? J::topRight : J::top);
    if (bottom)
        return left ? J::bottomLeft : (right ? J::bottomRight : J::bottom);
    if (left)
        return J::left;
    if (right)
        return J::right;
    // No known word, or no text at all, means the left edge, centred vertically.
    return J::centredLeft;
}

TextStyleData makeLegacyTextStyle (const LegacyControlCommon& common, const juce::Font& defaultFont)
{
    const auto style = Fonts::getStyleIndex (common.textStyle);
    // TextSize counts in points. The default font supplies nothing but a point size for when
    // TextSize is 0 or missing; its style is not used.
    const auto size = common.textSize != 0 ? (float) common.textSize : defaultFont.getHeightInPoints();
    // The 10 is replaced at once by the point height. The record stores getHeight, which is JUCE's
    // own height measure and differs from points.
    const auto font = Fonts::getRobotoFont (style, 10.0f).withPointHeight (size);

    TextStyleData result;
    result.font = { "Roboto", style, font.getHeight() };
    result.colour = common.textColour;
    result.textCase = DefinitionNames::TextCase::original;
    result.justification = makeLegacyJustification (common.textJustify);
    return result;
}

ComponentDefinition makeCustomComponentReference (const juce::String& definitionName, const juce::String& componentName,
                                                  juce::Rectangle<float> rectangle)
{
    CustomComponentData record (definitionName);
    record.name = componentName;
    record.handleName = "Invalid";

    ComponentDefinition definition;
    definition.componentData = std::move (record);
    // The reference itself refuses the focus, unlike the controls inside the definition it names.
    definition.bounds.acceptsHWFocus = DefinitionNames::AcceptsFocus::no;
    definition.bounds.bounds = rectangle;
    return definition;
}

PageData convertLegacyPanels (const juce::XmlElement& panels, const juce::File& folder)
{
    PageData page;
    auto& definitions = page.componentDefinitions;

    const auto backgroundColour = childColour (panels, "BackgroundColor");
    int64_t pageHeight = 0;
    // Maps each XOffset to the outer definition opened by the first panel there; later panels at
    // the same offset join it.
    std::map<int32_t, juce::String> columns;

    for (auto* panel : panels.getChildWithTagNameIterator ("Panel"))
    {
        const auto number = toInt (panel->getStringAttribute ("number"));
        const int64_t subnumber = panel->hasAttribute ("subnumber") ? toInt (panel->getStringAttribute ("subnumber")) : 1;
        // A missing subnumber counts as 1. The index is one less and stops at 3, so subnumber 9
        // gives 3 and, for panel number 2, the default name "Panel 2,4".
        const auto sub = (int32_t) std::min<int64_t> (subnumber - 1, highestSubPanel);
        auto name = panel->getStringAttribute ("name");
        if (name.isEmpty())
            name = "Panel " + juce::String (number) + "," + juce::String ((int64_t) sub + 1);

        const auto xOffset = childInt (*panel, "XOffset");
        const int64_t yOffset = childInt (*panel, "YOffset");
        const auto backgroundName = childText (*panel, "Background");
        const auto selectedName = childText (*panel, "BackgroundSelected");

        const auto background = imageSize (folder, backgroundName);
        // The check comes before anything is stored, so a rejected panel leaves no tab, column or
        // definition behind.
        if (number < 1 || number > highestPanelNumber || background.isEmpty())
            continue;

        const auto outerName = uniqueName (definitions, name);
        if (columns.count (xOffset) == 0)
        {
            columns[xOffset] = outerName;
            PageData::Tab tab;
            tab.componentName = outerName;
            // The first panel of a column gives the tab its name and width; panels that join the
            // column later change neither.
            tab.initialSize = { 0, 0, background.getWidth(), background.getHeight() };
            tab.tabName = name;
            page.tabs[{ number - 1, sub }] = std::move (tab);
        }

        const auto columnName = columns[xOffset];
        // The lowest bottom edge over all columns: a panel 300 high at offset 0 and one 200 high
        // at offset 300 give 500.
        pageHeight = std::max (pageHeight, yOffset + background.getHeight());

        // The lookup creates the outer definition for a new column. This must come before the
        // inner name is chosen, since uniqueName compares with the names already stored.
        auto& outer = definitions.definitions[columnName];
        outer.background = BackgroundData (backgroundColour, backgroundColour, {}, {});

        const auto innerName = uniqueName (definitions, name + " (inner)");
        // XOffset only selects the column. The inner panel sits at x 0, because the page places
        // the tabs side by side itself.
        outer.components.push_back (makeCustomComponentReference (
            innerName, name, { 0.0f, (float) yOffset, (float) background.getWidth(), (float) background.getHeight() }));

        CustomComponentDefinition inner;
        inner.background = BackgroundData (backgroundColour, backgroundColour, selectedName, backgroundName);
        readLegacyKnobs (*panel, folder, inner.components);
        readLegacyButtons (*panel, folder, inner.components);
        readLegacyRadioGroups (*panel, folder, inner.components);
        readLegacyComboBoxes (*panel, page, inner.components);
        readLegacySliders (*panel, inner.components);
        definitions.definitions[innerName] = std::move (inner);
    }

    // Every tab gets the full page height, which is known only after the last panel.
    for (auto& entry : page.tabs)
        entry.second.initialSize.setHeight (toClampedInt (pageHeight));

    return page;
}

PageData loadLegacyPanelsFile (const juce::File& file, const juce::File& folder)
{
    // `read` owns the tree that `panels` points into, so it must live until the conversion is
    // done.
    const auto read = UserXml::readFile (file);
    if (read.document == nullptr)
        throw PageDataException ("XML file is invalid", "it cannot be read (" + read.error + ")");
    const auto* panels = read.document->getChildByName ("Panels");
    if (panels == nullptr)
        throw PageDataException ("XML file is invalid");

    // Taken after the parsing, so the message thread is held up only for the conversion, which
    // decodes images and makes fonts. On another thread this line waits for the message thread,
    // which must therefore not be waiting for the caller.
    const juce::MessageManagerLock lock;
    auto result = convertLegacyPanels (*panels, folder);
    result.componentDefinitions.directory = folder;
    return result;
}
