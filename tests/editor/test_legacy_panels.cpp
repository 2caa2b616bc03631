/*
 * Converts small legacy panel pages, written as XML text, into the editor's page data and checks
 * the tabs, definitions and item texts that come out. Helpers build the text from the inside out:
 * controls go into a panel, panels into a document, and the document is written to a temporary
 * folder and loaded from there. The images have to be in that folder before the conversion,
 * because panel, knob and button sizes come from them. A kept column gives a tab and an outer
 * definition, which places one "(inner)" definition per panel; the controls sit in the inner one.
 * The last tests cover justification words and files that are refused.
 */
#include "PageTestUtilities.h"

#include "editor/LegacyPanels.h"
#include "touch/Fonts.h"
#include "touch/PaletteColours.h"

#include <sys/stat.h>

using namespace PageTest;

namespace
{
// The attributes and controls are spliced in as they stand, so a caller can leave out the name or
// number to get the defaults. No test writes sel.png, yet these panels convert: a missing selected
// background does not drop a panel, while a missing Background does.
std::string panel (const std::string& attributes, int x, int y, const std::string& backgroundName, const std::string& controls = "")
{
    return "<Panel " + attributes + "><XOffset>" + std::to_string (x) + "</XOffset><YOffset>" + std::to_string (y)
           + "</YOffset><Background>" + backgroundName + "</Background><BackgroundSelected>sel.png</BackgroundSelected>" + controls
           + "</Panel>";
}

// The colour element goes inside "Panels", ahead of the panels, because it belongs to the whole
// page and not to one panel.
std::string document (const std::string& panels, const std::string& colour = "")
{
    return "<Skin><Panels>" + colour + panels + "</Panels></Skin>";
}

// Each call writes page.xml in the same folder again, so a test can convert several texts in turn,
// but only the latest stays on disk. The same folder is given as the place to find images.
PageData convert (const TempFolder& temp, const std::string& text)
{
    return loadLegacyPanelsFile (temp.write ("page.xml", text), temp.folder);
}

// The position is fixed at 50, 40, and the expected bounds below derive from it: it is the centre
// of a knob but the top left corner of a combo box or button.
std::string control (const std::string& kind, int parameter, const std::string& body, const std::string& name = "C")
{
    return "<" + kind + " name='" + name + "'><XPos>50</XPos><YPos>40</YPos><Parameter>" + std::to_string (parameter) + "</Parameter>"
           + body + "</" + kind + ">";
}

// The reference points into the page, so the page must be kept in a variable for as long as the
// result is used. An unknown name throws from at(), which fails the test instead of adding an
// empty definition.
const CustomComponentDefinition& definition (const PageData& page, const juce::String& name)
{
    return page.componentDefinitions.definitions.at (name);
}

// The names keep the container's own order, and the caller compares them as an ordered list.
std::vector<juce::String> definitionNames (const PageData& page)
{
    std::vector<juce::String> names;
    for (const auto& entry : page.componentDefinitions.definitions)
        names.push_back (entry.first);
    return names;
}

// The single panel's controls.
const std::vector<ComponentDefinition>& controls (const PageData& page) { return definition (page, "P (inner)").components; }

// The sizes are chosen so that a wrong source shows: the two backgrounds differ only in height,
// the strip's 300 pixels divide evenly into 100 frames, and on.png is larger than off.png in both
// directions.
struct LegacyFolder : ::testing::Test
{
    TempFolder temp;
    void SetUp() override
    {
        temp.png ("bg.png", 400, 200);
        temp.png ("tall.png", 400, 300);
        temp.png ("strip.png", 40, 300);
        temp.png ("off.png", 20, 10);
        temp.png ("on.png", 24, 12);
    }

    // The name P is what controls() looks up as "P (inner)", so the two must change together. With
    // both offsets at zero, control positions need no correction for the panel's place.
    PageData onePanel (const std::string& controlsXml)
    {
        return convert (temp, document (panel ("number='1' name='P'", 0, 0, "bg.png", controlsXml)));
    }
};
} // namespace

// Each panel has a single reason to be dropped: number 33 is too high, 0 too low, one background
// is missing and one is not named. With none left, neither tabs nor definitions may remain.
TEST_F (LegacyFolder, PanelsThatAreLeftOut)
{
    const auto page =
        convert (temp, document (panel ("number='33' name='A'", 0, 0, "bg.png") + panel ("number='0' name='B'", 0, 0, "bg.png")
                                 + panel ("number='1' name='C'", 0, 0, "missing.png") + panel ("number='1' name='D'", 0, 0, "")));
    EXPECT_TRUE (page.tabs.empty());
    EXPECT_TRUE (page.componentDefinitions.definitions.empty());
}

// Both panels have x offset 0 and so share a column. Two backgrounds of 400 x 200, at y 0 and 200,
// give one tab of 400 x 400 named after the first panel.
TEST_F (LegacyFolder, PanelsOfOneColumnStack)
{
    const auto page =
        convert (temp, document (panel ("number='1' name='Top'", 0, 0, "bg.png") + panel ("number='2' name='Low'", 0, 200, "bg.png")));

    ASSERT_EQ (page.tabs.size(), 1u);
    const auto& [index, tab] = *page.tabs.begin();
    // Indices count from zero: number 1 gives 0, and a panel without a subnumber gets 0 as its
    // second index.
    EXPECT_EQ (index, (TabIndex { 0, 0 }));
    EXPECT_EQ (tab.initialSize, juce::Rectangle<int> (0, 0, 400, 400));
    EXPECT_EQ (tab.componentName, "Top");
    EXPECT_EQ (tab.tabName, "Top");
    EXPECT_EQ (tab.scale, 1.0f);

    const auto& outer = definition (page, "Top");
    ASSERT_EQ (outer.components.size(), 2u);
    const std::pair<const char*, float> expected[] = { { "Top (inner)", 0.0f }, { "Low (inner)", 200.0f } };
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& use = std::get<CustomComponentData> (outer.components[i].componentData);
        EXPECT_EQ (use.definitionName, expected[i].first);
        EXPECT_EQ (use.handleName, "Invalid");
        EXPECT_EQ (outer.components[i].bounds.bounds, juce::Rectangle<float> (0.0f, expected[i].second, 400.0f, 200.0f));
        EXPECT_EQ (outer.components[i].bounds.acceptsHWFocus, DefinitionNames::AcceptsFocus::no);
    }

    // Panels show their own background; the column only its colour (palette 9 without a colour).
    const auto& inner = definition (page, "Low (inner)");
    EXPECT_EQ (inner.background.unfocussed.image, "bg.png");
    EXPECT_EQ (inner.background.focussed.image, "sel.png");
    EXPECT_EQ (outer.background.unfocussed.image, "");
    EXPECT_EQ (outer.background.focussed.colour, getPaletteColour (9));

    // The colour is eight hex digits with alpha first, so ff102030 is opaque.
    const auto coloured =
        convert (temp, document (panel ("number='1' name='Top'", 0, 0, "bg.png"), "<BackgroundColor>ff102030</BackgroundColor>"));
    EXPECT_EQ (definition (coloured, "Top").background.focussed.colour, juce::Colour (0xff102030));
}

// The x offsets 0 and 400 make two columns, of 200 and 300 pixels; both tabs get 300. A repeated
// name gets an asterisk where it serves as a key, while the tab's visible name stays as written.
TEST_F (LegacyFolder, ColumnsShareTheTallestHeightAndNamesStayUnique)
{
    const auto page =
        convert (temp, document (panel ("number='1' name='Main'", 0, 0, "bg.png") + panel ("number='2' name='Main'", 400, 0, "tall.png")));

    ASSERT_EQ (page.tabs.size(), 2u);
    EXPECT_EQ (page.tabs.at ({ 0, 0 }).initialSize, juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_EQ (page.tabs.at ({ 1, 0 }).initialSize, juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_EQ (page.tabs.at ({ 1, 0 }).componentName, "Main*");
    EXPECT_EQ (page.tabs.at ({ 1, 0 }).tabName, "Main");
    // A space sorts before an asterisk, hence "Main (inner)" comes ahead of "Main*".
    EXPECT_EQ (definitionNames (page), (std::vector<juce::String> { "Main", "Main (inner)", "Main (inner)*", "Main*" }));
    // The second column has to refer to the renamed inner definition; under the plain name it
    // would show the first column's panel.
    EXPECT_EQ (std::get<CustomComponentData> (definition (page, "Main*").components[0].componentData).definitionName, "Main (inner)*");
}

// The second index is the subnumber less one, so 2 gives 1 and 0 gives -1. Subnumber 7 is brought
// down to 4, giving index 3, and the default tab name shows that reduced number.
TEST_F (LegacyFolder, SubPanelsAndDefaultNames)
{
    const auto page =
        convert (temp, document (panel ("number='3' subnumber='7'", 0, 0, "bg.png") + panel ("number='4' subnumber='2'", 400, 0, "bg.png")
                                 + panel ("number='5' subnumber='0'", 800, 0, "bg.png")));
    EXPECT_EQ (page.tabs.at ({ 2, 3 }).tabName, "Panel 3,4");
    EXPECT_EQ (page.tabs.at ({ 3, 1 }).tabName, "Panel 4,2");
    EXPECT_EQ (page.tabs.at ({ 4, -1 }).tabName, "Panel 5,0");
}

// A frame is 300 / 100 = 3 pixels high and 40 wide. Half of each, in whole pixels, is taken from
// the centre: 50 - 20 = 30 and 40 - 1 = 39. The knob with zero frames is dropped, so three of the
// four remain and index 2 is the one with 1000 frames.
TEST_F (LegacyFolder, KnobsCentreTheirFrame)
{
    const auto page = onePanel (control ("Knob", 7, "<Image>strip.png</Image><NumFrames>100</NumFrames>")
                                + control ("Knob", 8, "<Image>strip.png</Image><NumFrames>100</NumFrames><Tooltip>False</Tooltip>")
                                + control ("Knob", 9, "<Image>strip.png</Image><NumFrames>0</NumFrames>")
                                + control ("Knob", 10, "<Image>strip.png</Image><NumFrames>1000</NumFrames>"));

    ASSERT_EQ (controls (page).size(), 3u);
    const auto& knob = controls (page)[0];
    EXPECT_EQ (knob.bounds.bounds, juce::Rectangle<float> (30.0f, 39.0f, 40.0f, 3.0f));
    EXPECT_EQ (knob.bounds.acceptsHWFocus, DefinitionNames::AcceptsFocus::yes);
    const auto& record = std::get<ConnectableKnobData> (knob.componentData);
    EXPECT_EQ (record.name, "C");
    EXPECT_EQ (record.filmStrip, "strip.png");
    EXPECT_EQ (record.numFrames, 100);
    EXPECT_EQ (record.handleName, "Parameter 7");
    EXPECT_TRUE (record.showsTooltip);
    EXPECT_FALSE (std::get<ConnectableKnobData> (controls (page)[1].componentData).showsTooltip);
    // 300 / 1000 frames is below one pixel: a zero-high knob at the centre.
    EXPECT_EQ (controls (page)[2].bounds.bounds, juce::Rectangle<float> (30.0f, 40.0f, 40.0f, 0.0f));
}

// Both ends of the range are kept: 0 and 4096 pass, -1 and 4097 do not. The kept boxes stay in
// file order.
TEST_F (LegacyFolder, ParametersOutsideTheTableAreLeftOut)
{
    const std::string combo = "<Width>80</Width><Height>20</Height>";
    const auto page = onePanel (control ("ComboBox", 4097, combo) + control ("ComboBox", -1, combo) + control ("ComboBox", 4096, combo)
                                + control ("ComboBox", 0, combo));
    ASSERT_EQ (controls (page).size(), 2u);
    EXPECT_EQ (std::get<ConnectableComboBoxData> (controls (page)[0].componentData).handleName, "Parameter 4096");
    EXPECT_EQ (std::get<ConnectableComboBoxData> (controls (page)[1].componentData).handleName, "Parameter 0");
}

TEST_F (LegacyFolder, ComboBoxesGiveTheirItemTexts)
{
    const auto page = onePanel (control ("ComboBox", 12, "<Width>80</Width><Height>20</Height><Item>Off</Item><Item></Item><Item>On</Item>")
                                + control ("ComboBox", 13, "<Width>80</Width><Height>20</Height><Item>A</Item><Dynamic/>"));

    // Only the first box has an entry, with its empty item skipped. The second is marked Dynamic
    // and gives none, even though it lists an item.
    EXPECT_EQ (page.replacementStrings.size(), 1u);
    EXPECT_EQ (page.replacementStrings.at ("Parameter 12"), (std::vector<juce::String> { "Off", "On" }));

    const auto& box = controls (page)[0];
    EXPECT_EQ (box.bounds.bounds, juce::Rectangle<float> (50.0f, 40.0f, 80.0f, 20.0f));
    const auto& record = std::get<ConnectableComboBoxData> (box.componentData);
    EXPECT_EQ (record.style, DefinitionNames::ComboBoxStyle::outlined);
    EXPECT_EQ (record.backgroundColour, juce::Colours::transparentBlack);
    EXPECT_EQ (record.textStyle.font.name, "Roboto");
    EXPECT_EQ (record.textStyle.font.style, 7);
    EXPECT_EQ (record.textStyle.colour, getPaletteColour (9));
    EXPECT_EQ (record.textStyle.textCase, DefinitionNames::TextCase::original);
}

// A button whose selected image is missing is dropped, and so is a group of zero items, which
// leaves 1 + 3 controls.
TEST_F (LegacyFolder, ButtonsAndRadioGroupsTakeTheSelectedImageSize)
{
    const auto page = onePanel (
        control ("RadioGroup", 3,
                 "<Image>off.png</Image><ImageSelected>on.png</ImageSelected><NumItems>3</NumItems><ItemDistance>30</ItemDistance>")
        + control ("Button", 2, "<Image>off.png</Image><ImageSelected>on.png</ImageSelected>")
        + control ("Button", 4, "<Image>off.png</Image><ImageSelected>gone.png</ImageSelected>")
        + control ("RadioGroup", 5, "<Image>off.png</Image><ImageSelected>on.png</ImageSelected><NumItems>0</NumItems>"));

    ASSERT_EQ (controls (page).size(), 4u); // the button first, then the group's three
    const auto& button = std::get<ConnectableButtonData> (controls (page)[0].componentData);
    EXPECT_EQ (button.handleName, "Parameter 2");
    EXPECT_EQ (button.onImage, "on.png");
    EXPECT_EQ (button.offImage, "off.png");
    EXPECT_EQ (button.numButtonsInGroup, 1);
    // A lone button has id 1 in a group of one, whereas the ids within a radio group start at 0.
    EXPECT_EQ (button.buttonId, 1);
    EXPECT_EQ (controls (page)[0].bounds.bounds, juce::Rectangle<float> (50.0f, 40.0f, 24.0f, 12.0f));

    // ItemDistance runs from top to top without adding the image height, so the items lie at y 40,
    // 70 and 100.
    for (int i = 0; i < 3; ++i)
    {
        const auto& item = controls (page)[(size_t) i + 1];
        const auto& record = std::get<ConnectableButtonData> (item.componentData);
        EXPECT_EQ (record.buttonId, i);
        EXPECT_EQ (record.numButtonsInGroup, 3);
        EXPECT_EQ (item.bounds.bounds, juce::Rectangle<float> (50.0f, 40.0f + 30.0f * (float) i, 24.0f, 12.0f));
    }
}

// The controls are written in the reverse of the expected order, so file order cannot pass by
// chance. The unknown element is ignored.
TEST_F (LegacyFolder, ControlsAreOrderedByKind)
{
    const auto page = onePanel (control ("Slider", 1, "<Width>30</Width><Height>10</Height>")
                                + control ("ComboBox", 2, "<Width>30</Width><Height>10</Height>")
                                + control ("Button", 3, "<Image>off.png</Image><ImageSelected>on.png</ImageSelected>")
                                + control ("Knob", 4, "<Image>strip.png</Image><NumFrames>10</NumFrames>") + "<Other/>");

    std::vector<size_t> kinds;
    for (const auto& c : controls (page))
        kinds.push_back (c.componentData.index());
    // These numbers are positions in the variant of component data, so reordering its types
    // changes them without any change in the conversion.
    EXPECT_EQ (kinds, (std::vector<size_t> { 6, 0, 1, 3 })); // knob, button, combo box, number slider
}

TEST_F (LegacyFolder, TextStyles)
{
    const auto page =
        onePanel (control ("Slider", 1, "<Width>30</Width><Height>10</Height><TextStyle>Medium</TextStyle>")
                  + control ("Slider", 2, "<Width>30</Width><Height>10</Height><TextStyle>Bold</TextStyle><TextColor>80ff0000</TextColor>")
                  + control ("Slider", 3, "<Width>30</Width><Height>10</Height><TextSize>24</TextSize>")
                  + control ("Slider", 4, "<Width>30</Width><Height>10</Height><TextSize>12</TextSize>"));

    // Sliders keep their file order, so index i is the slider with parameter i + 1. std::get
    // throws if the control there is of another kind.
    const auto style = [&] (size_t i) { return std::get<ConnectableEditNumberSliderData> (controls (page)[i].componentData).textStyle; };
    EXPECT_EQ (style (0).font.style, 7); // SemiBold
    EXPECT_EQ (style (1).font.style, 1);
    EXPECT_EQ (style (1).colour, juce::Colour (0x80ff0000));
    EXPECT_EQ (style (0).justification, juce::Justification::centredLeft);
    // Sizes are point sizes: twice the points, twice the height.
    EXPECT_NEAR (style (2).font.height / style (3).font.height, 2.0f, 0.01f);
    // Without a size the slider takes its label's font: Roboto Bold at 12.5.
    EXPECT_NEAR (style (0).font.height / style (3).font.height, Fonts::getRobotoFont (1, 12.5f).getHeightInPoints() / 12.0f, 0.01f);
}

// Case and word order do not matter. Left wins over right and top over bottom; after "centred",
// top or bottom also wins over a side, so "centred bottom left" is centredBottom.
TEST (LegacyJustification, Words)
{
    using J = juce::Justification;
    // A side on its own gives the bare flag, such as J::left, which has no vertical part. Text
    // with no known word gives J::centredLeft instead.
    const std::pair<const char*, int> cases[] = {
        { "Bottom Right", J::bottomRight },
        { "Centred-Top", J::centredTop },
        { "centred", J::centred },
        { "Centred Bottom Top", J::centredTop },
        { "centred left right", J::centredLeft },
        { "CENTRED RIGHT", J::centredRight },
        { "centred bottom left", J::centredBottom },
        { "top", J::top },
        { "top left", J::topLeft },
        { "top right", J::topRight },
        { "bottom", J::bottom },
        { "bottom left", J::bottomLeft },
        { "left", J::left },
        { "Right", J::right },
        { "right left", J::left },
        { "", J::centredLeft },
        { "middle", J::centredLeft },
    };
    for (const auto& [words, expected] : cases)
        EXPECT_EQ (makeLegacyJustification (words), expected) << words;
}

TEST (LegacyPanelFile, InvalidFiles)
{
    TempFolder temp;
    // In turn: elements left open, plain text, no "Panels" element, "Panels" as the root, and an
    // empty file. All give the same message.
    for (const auto* text : { "<Skin><Panels>", "not xml at all", "<Skin><Other/></Skin>", "<Panels/>", "" })
        EXPECT_EQ (failureText ([&] { convert (temp, text); }), "XML file is invalid") << text;

    EXPECT_EQ (failureText ([&] { loadLegacyPanelsFile (temp.folder.getChildFile ("missing.xml"), temp.folder); }), "XML file is invalid");

    // Nesting far deeper than any panel file is refused rather than parsed.
    std::string deep;
    // A parser that recurses would need stack for each of the 100000 levels and could overflow
    // before it met the mismatched closing tag.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    EXPECT_EQ (failureText ([&] { convert (temp, "<Skin><Panels/>" + deep + "</Skin>"); }), "XML file is invalid");

    // Illegal element or attribute names make the document malformed.
    for (const auto* text : { "<Skin><Panels><1x/></Panels></Skin>", "<Skin><Panels><Panel -a='1'/></Panels></Skin>",
                              "<Skin><.Panels/></Skin>", "<Skin><Panels a='<'/></Skin>" })
        EXPECT_EQ (failureText ([&] { convert (temp, text); }), "XML file is invalid") << text;

    // UTF-8 cut short at the end once made the parser read past its text; a FIFO in place of
    // the file would block the editor for ever.
    EXPECT_EQ (failureText ([&] { loadLegacyPanelsFile (temp.writeRaw ("cut.xml", "<Skin><Panels/></Skin>\xe2\x82"), temp.folder); }),
               "XML file is invalid");
    const auto fifo = temp.folder.getChildFile ("fifo.xml");
    // This has to be an assertion: if the FIFO were not created, the missing file would give the
    // same message and the next check would pass without testing anything.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (failureText ([&] { loadLegacyPanelsFile (fifo, temp.folder); }), "XML file is invalid");

    // A damaged background image leaves its panel out, like a missing one.
    const auto png = temp.png ("whole.png", 40, 30);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (png.loadFileAsData (bytes));
    // A PNG ends in a 12-byte end chunk, so cutting 20 bytes also damages the chunk before it. The
    // header still declares 40 x 30, so reading the size alone would not reveal the damage.
    temp.writeRaw ("cut.png", std::string (static_cast<const char*> (bytes.getData()), bytes.getSize() - 20));
    // The whole image is converted first to show that the panel is otherwise acceptable, so the
    // cut image alone explains the empty result after it.
    EXPECT_EQ (convert (temp, document (panel ("number='1'", 0, 0, "whole.png"))).tabs.size(), 1u);
    EXPECT_TRUE (convert (temp, document (panel ("number='1'", 0, 0, "cut.png"))).tabs.empty());

    // An empty "Panels" element is a page without tabs; comments, declarations and quoted
    // values may hold what tags may not.
    EXPECT_TRUE (convert (temp, "<?xml version='1.0'?><Skin><!-- <1bad> --><Panels a='1 > 0' b='/'/><![CDATA[<2>]]></Skin>").tabs.empty());
}
