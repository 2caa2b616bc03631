// The editor's number entry over the instrument itself: what its user types reaches the
// instrument as the value showing that number in the parameter's unit.

#include "tests/shell/PluginTestSupport.h"
#include "touchwidgets/KeyTestUtilities.h"

#include "datamodel/TlxPluginDataModel.h"
#include "editor/ProcessorAdapter.h"
#include "shell/OrrinvaleParameterIds.h"
#include "shell/OrrinvalePlugin.h"
#include "touch/HandleRemapping.h"
#include "touch/OverlaySupport.h"
#include "touch/PreloadedAssets.h"
#include "touchwidgets/TouchConnectableNumericOverlay.h"

#include <gtest/gtest.h>

namespace
{
namespace P = OrrinvaleParameter;

// The instrument (without content: its texts are there all the same), the editor's adapter and
// data model over it, and a NumericOverlay page bound to one parameter by its name.
struct InstrumentNumericEntry : public ::testing::Test
{
    void SetUp() override
    {
        processor.reset (createSynthWrapper());
        ASSERT_NE (processor, nullptr);
        adapter = std::make_unique<ProcessorAdapter> (processor);
        model = std::make_unique<TlxPluginDataModel> (processor->getThreadQueues(), adapter.get());
    }

    void TearDown() override
    {
        overlay.reset();
        model.reset();
        adapter.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        processor.reset();
    }

    TouchConnectableNumericOverlay& open (int index)
    {
        data.handleName = "Parameter/Named/" + processor->getParameters()[index]->getName (64);
        ComponentHandles handles (data, BoundsData(), *model, HandleRemapping());
        overlay = std::make_unique<TouchConnectableNumericOverlay> (BoundsData(), data, assets, handles,
                                                                    std::vector<TouchConnectableOverlay::Action>(), &support);
        overlay->setBounds (0, 0, 1280, 800);
        return *overlay;
    }

    // Types the keys on the page's keypad, then applies the entry.
    void type (TouchConnectableNumericOverlay& page, const juce::StringArray& keys)
    {
        for (const auto& k : keys)
            clickKey (padKey (page.getEditor().keyboard, k));
        clickKey (padKey (page.getEditor().keyboard, "APPLY"));
    }

    ScopedTestFolders folders;
    std::shared_ptr<OrrinvaleProcessor> processor;
    std::unique_ptr<ProcessorAdapter> adapter;
    std::unique_ptr<TlxPluginDataModel> model;
    TouchConnectableNumericOverlay::Data data;
    PreloadedAssets assets { nullptr };
    NullOverlaySupport support;
    std::unique_ptr<TouchConnectableNumericOverlay> overlay;
};
} // namespace

// The page shows a parameter's numbers in the unit of its low end ("ms" for a time that reaches
// seconds); the number typed there is read in that unit, whatever unit the instrument shows it in.
TEST_F (InstrumentNumericEntry, TypedNumbersSetTheValueShowingThemInTheParametersUnit)
{
    struct Case
    {
        int index;
        juce::StringArray keys;
        const char* shown;
    };
    const Case cases[] = {
        { P::attack, { "1", "5", "0", "0" }, "1.50 s" },  { P::attack, { "1", "6", "0" }, "160 ms" }, { P::level, { "3", "5" }, "35 %" },
        { P::compMakeup, { "3", "0" }, "+3.0 dB" }, // the entry has the text's one decimal
        { P::reverbLowCut, { "5", "0", "0" }, "500 Hz" },
    };
    for (const auto& c : cases)
    {
        auto* param = processor->getParameters()[c.index];
        SCOPED_TRACE (param->getName (64) + ": " + c.keys.joinIntoString (""));
        type (open (c.index), c.keys);
        EXPECT_EQ (param->getCurrentValueAsText(), juce::String (c.shown));
    }
}
