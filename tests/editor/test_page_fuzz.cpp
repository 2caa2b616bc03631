#include "PageTestUtilities.h"

#include "editor/PageLoading.h"

using namespace PageTest;

namespace
{
struct NoElements : NumericDataModel<juce::String>
{
    std::shared_ptr<NumericDataModelElement> getElement (const juce::String&) override { return nullptr; }
};

struct NoActions : ActionHandlerFactory
{
    ActionHandler createActionHandler (const juce::String&, const juce::String&, const juce::String&, NumericDataModel<juce::String>&,
                                       HandleRemapping) override
    {
        return {};
    }
};

// Loads the page, walks whatever came out and builds every tab's widgets.
void loadAndWalk (const juce::File& page)
{
    auto description = loadPageDescription (page, 0.57f);
    description.forEachTab (-1,
                            [] (TabIndex, TabDescription tab)
                            {
                                (void) tab.getRootBounds();
                                NoElements model;
                                NoActions actions;
                                auto root = tab.buildComponent (model, actions);
                            });
    description.forEachTab (24, [] (TabIndex, TabDescription tab) { (void) tab.getRootRecord(); });
    (void) description.getReplacementStrings();
}

int countComponents (const ComponentHolder& holder)
{
    int n = 1;
    for (const auto& child : holder.getChildren())
        n += countComponents (child);
    return n;
}

std::vector<std::string> mutations (const std::string& text, int seed)
{
    std::vector<std::string> result;
    const auto step = std::max<size_t> (1, text.size() / 150);
    for (size_t cut = 0; cut < text.size(); cut += step)
        result.push_back (text.substr (0, cut));

    juce::Random random (seed);
    static const char replacements[] = "{}[]\"':,0-9a\\\x01\xff";
    for (int i = 0; i < 300; ++i)
    {
        auto changed = text;
        for (int n = 1 + random.nextInt (3); --n >= 0;)
            changed[(size_t) random.nextInt ((int) changed.size())] = replacements[random.nextInt ((int) sizeof (replacements) - 1)];
        result.push_back (changed);
    }
    return result;
}
} // namespace

TEST (PageFileFuzz, DamagedJsonPagesNeverThrow)
{
    TempFolder temp;
    temp.png ("k.png", 10, 310);
    const auto widgets =
        component ("Separator", "{'version': 1, 'colour': 'ff000000', 'separatorType': 7}") + ", "
        + component ("Focus", "{'version': 1, 'backgroundColour': '', 'outlineColour': '', 'backgroundInset': 1, 'outlineThickness': 2}")
        + ", " + component ("Knob", "{'version': 1, 'knobType': 'FilmStrip', 'filmStrip': 'k.png', 'numFrames': 31, 'handleName': 'K'}")
        + ", "
        + component ("Decorator",
                     "{'version': 1, 'handleName': 'D', 'type': 'Down Arrow', 'foregroundColour': '', 'backgroundColour': ''}");
    const auto definitions = json (
        definitionsFile (locals ({ { "Strip", customDefinition (customUse ("Strip") + ", " + customUse ("Inner")) } }), "'defs.json'"));
    const auto page = json (pageFile (
        tab ("T", 0, 0, "Strip", 3, ", 'scale': 2") + ", " + inlineTab ("", 1),
        locals ({ { "Inner", customDefinition (customUse ("Strip") + ", " + widgets, background ("a.png", "b.png")) } }), "'defs.json'",
        "'replacementStrings': [{'key': 'P', 'value': ['a', 'b']}], ", "{'version': 1, 'type': 'PartialDescription', 'offset': 8}"));

    temp.writeRaw ("defs.json", definitions);

    // Undamaged, the tab builds Strip > (Strip again: empty), Inner > (Strip: empty), four widgets.
    int numBuilt = 0;
    loadPageDescription (temp.writeRaw ("page.json", page), 1.0f)
        .forEachTab (-1,
                     [&] (TabIndex, TabDescription tab)
                     {
                         NoElements model;
                         NoActions actions;
                         auto root = tab.buildComponent (model, actions);
                         numBuilt = countComponents (root);
                     });
    EXPECT_EQ (numBuilt, 8);

    for (const auto& text : mutations (page, 1))
        EXPECT_NO_THROW (loadAndWalk (temp.writeRaw ("page.json", text)));

    const auto pageFileName = temp.writeRaw ("page.json", page);
    for (const auto& text : mutations (definitions, 2))
    {
        temp.writeRaw ("defs.json", text);
        EXPECT_NO_THROW (loadAndWalk (pageFileName));
    }
}

TEST (PageFileFuzz, DamagedLegacyPagesNeverThrow)
{
    TempFolder temp;
    temp.png ("bg.png", 40, 20);
    temp.png ("strip.png", 10, 100);
    const std::string page =
        "<Skin><Panels><BackgroundColor>ff000000</BackgroundColor><Panel number='1' subnumber='2' name='P'><XOffset>0</XOffset>"
        "<YOffset>10</YOffset><Background>bg.png</Background><Knob name='K'><XPos>5</XPos><YPos>5</YPos><Parameter>3</Parameter>"
        "<Image>strip.png</Image><NumFrames>10</NumFrames><TextJustify>top</TextJustify></Knob><RadioGroup><Image>bg.png</Image>"
        "<ImageSelected>bg.png</ImageSelected><NumItems>3</NumItems><ItemDistance>-2147483648</ItemDistance><XPos>2147483647</XPos>"
        "<Parameter>-2147483648</Parameter></RadioGroup><ComboBox><Parameter>7</Parameter><Item>A</Item></ComboBox>"
        "</Panel></Panels></Skin>";
    EXPECT_EQ (loadPageDescription (temp.writeRaw ("page.xml", page), 1.0f).getPageData()->tabs.size(), 1u);

    for (const auto& text : mutations (page, 3))
        EXPECT_NO_THROW (loadAndWalk (temp.writeRaw ("page.xml", text)));
}
