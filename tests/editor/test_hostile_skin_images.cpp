// Skins whose images declare huge sizes: the editor opens with its page, decodes no more than
// the page's image budget, and names what it refused as it names other refused files.
#include "PageTestUtilities.h"
#include "tests/support/LogCapture.h"
#include "touch/HostileImages.h"

#include "datamodel/TestProcessor.h"
#include "editor/EditorWindow.h"
#include "editor/PageLoading.h"

using namespace PageTest;

namespace
{
using HostileImages::jpegDeclaring;
using HostileImages::pngDeclaring;

std::string knob (const juce::String& strip, int frames = 1)
{
    return component ("GuiKnob", "{'version': 1, 'filmStrip': '" + strip.toStdString() + "', 'numFrames': " + std::to_string (frames)
                                     + ", 'showsTooltip': false, 'handleName': 'P'}");
}

using testsupport::LogCapture;

// Nine 600-byte JPEG film strips and nine small PNG panel backgrounds, each declaring 8192 x 8192
// pixels, between a real background and a real strip; returns the page file.
juce::File writeHostileSkin (const TempFolder& temp)
{
    temp.png ("bg.png", 420, 180);
    temp.png ("last.png", 10, 40);
    std::string components, panels;
    for (int i = 0; i < 9; ++i)
    {
        HostileImages::write (temp.folder.getChildFile ("strip" + juce::String (i) + ".jpg"), jpegDeclaring (8192, 8192));
        HostileImages::write (temp.folder.getChildFile ("panel" + juce::String (i) + ".png"), pngDeclaring (8192, 8192));
        components += knob ("strip" + juce::String (i) + ".jpg") + ", ";
        panels += ", {'key': 'Panel" + std::to_string (i) + "', 'value': "
                  + customDefinition ("", background ("panel" + std::to_string (i) + ".png", "panel" + std::to_string (i) + ".png")) + "}";
    }
    for (int i = 0; i < 9; ++i)
        components += customUse ("Panel" + std::to_string (i)) + ", ";
    components += knob ("last.png", 4);
    const auto root = "{'key': 'Root', 'value': " + customDefinition (components, background ("bg.png", "bg.png")) + "}";
    return temp.write ("GUI-Popout.json", pageFile (sizedTab (0, "0 0 420 180"), root + panels));
}
} // namespace

// The window opens with its page at its usual size and one line under it naming the first
// refused image and counting the rest; the host's log names each of them with its full path.
TEST (HostileSkinImages, TheEditorOpensAndNamesTheRefusedImages)
{
    TempFolder temp;
    const auto page = writeHostileSkin (temp);
    PluginThreadQueues queues;
    queues.handleUpdateNowIfNeeded();
    auto processor = std::make_shared<TestProcessor>();

    LogCapture log;
    AudioProcessorEditorSynthWrappers window (queues, processor, page, 1.0f);
    ASSERT_TRUE (window.hasPage()) << window.getPageProblem();
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 420, 35 + 180 + AudioProcessorEditorSynthWrappers::statusStripHeight));

    const auto budget = juce::String ((juce::int64) (ImageDecoding::maxSkinBytes >> 20)) + " MB";
    EXPECT_EQ (window.getStatusText(), "Image strip0.jpg refused: its 8192 x 8192 pixels would take the page's images past " + budget
                                           + " (and 17 more images refused)");

    juce::StringArray refused;
    for (const auto& line : log.lines)
        if (line.startsWith (processor->getName() + " refused the image "))
            refused.add (line);
    ASSERT_EQ (refused.size(), 18) << log.lines.joinIntoString ("\n");
    for (int i = 0; i < 9; ++i)
    {
        for (const auto& name : { "strip" + juce::String (i) + ".jpg", "panel" + juce::String (i) + ".png" })
            EXPECT_TRUE (refused.contains (processor->getName() + " refused the image " + temp.folder.getChildFile (name).getFullPathName()
                                           + ": its 8192 x 8192 pixels would take the page's images past " + budget))
                << name;
    }
}

// The page build itself: the refused images come to the widgets empty, the real ones whole, and
// all that was decoded stays within the budget.
TEST (HostileSkinImages, ThePageDecodesNoMoreThanItsBudget)
{
    TempFolder temp;
    auto description = loadPageDescription (writeHostileSkin (temp), 1.0f);
    std::vector<ComponentHolder> roots;
    description.forEachTab (-1,
                            [&] (TabIndex, TabDescription tab)
                            {
                                NoElements model;
                                NoActions actions;
                                roots.push_back (tab.buildComponent (model, actions));
                            });
    ASSERT_EQ (roots.size(), 1u);

    // The page's own cache answers as it answered the widgets.
    auto& assets = *description.getAssets();
    size_t decodedBytes = 0;
    const auto count = [&decodedBytes] (int w, int h) { decodedBytes += (size_t) w * (size_t) h * ImageDecoding::maxBytesPerPixel; };
    const auto bg = assets.getImage (temp.folder.getChildFile ("bg.png").getFullPathName())->get();
    EXPECT_EQ (bg.getBounds(), juce::Rectangle<int> (420, 180));
    count (bg.getWidth(), bg.getHeight());
    const auto last = assets.getFilmStrip (temp.folder.getChildFile ("last.png").getFullPathName(), 4)->get();
    EXPECT_EQ (last->getFrameHeight(), 10);
    count (last->getFrameWidth(), last->getFrameHeight() * 4);
    for (int i = 0; i < 9; ++i)
    {
        const auto strip = assets.getFilmStrip (temp.folder.getChildFile ("strip" + juce::String (i) + ".jpg").getFullPathName(), 1)->get();
        count (strip->getFrameWidth(), strip->getFrameHeight());
        const auto panel = assets.getImage (temp.folder.getChildFile ("panel" + juce::String (i) + ".png").getFullPathName())->get();
        count (panel.getWidth(), panel.getHeight());
        EXPECT_FALSE (panel.isValid()) << i;
        EXPECT_EQ (strip->getFrameWidth(), 0) << i;
    }
    EXPECT_LE (decodedBytes, ImageDecoding::maxSkinBytes);
    EXPECT_EQ (assets.getRefusedImages().size(), 18u);
}

// An older panel page whose knob strip declares a huge size keeps its knob, placed by the
// header without decoding it, and the window names the strip as refused.
TEST (HostileSkinImages, LegacyPanelsPlaceAnImageOverTheBudgetFromItsHeader)
{
    TempFolder temp;
    temp.png ("bg.png", 400, 200);
    HostileImages::write (temp.folder.getChildFile ("knob.jpg"), jpegDeclaring (300, 60000));
    const auto page = temp.writeRaw ("page.xml", "<Skin><Panels><Panel number='1' name='P'><XOffset>0</XOffset><YOffset>0</YOffset>"
                                                 "<Background>bg.png</Background><Knob name='K'><XPos>200</XPos><YPos>100</YPos>"
                                                 "<Parameter>3</Parameter><Image>knob.jpg</Image><NumFrames>600</NumFrames></Knob>"
                                                 "</Panel></Panels></Skin>");
    const auto data = loadPageDataFile (page);
    const auto& knobs = data.componentDefinitions.definitions.at ("P (inner)").components;
    ASSERT_EQ (knobs.size(), 1u);
    EXPECT_EQ (knobs[0].bounds.bounds, juce::Rectangle<float> (50.0f, 50.0f, 300.0f, 100.0f));

    PluginThreadQueues queues;
    queues.handleUpdateNowIfNeeded();
    // The processor outlives its editor.
    auto processor = std::make_shared<TestProcessor>();
    AudioProcessorEditorSynthWrappers window (queues, processor, page, 1.0f);
    ASSERT_TRUE (window.hasPage()) << window.getPageProblem();
    EXPECT_TRUE (window.getStatusText().startsWith ("Image knob.jpg refused: its 300 x 60000 pixels")) << window.getStatusText();
}
