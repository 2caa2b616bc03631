/*
 * Checks how text paths turn into data model elements, and how those elements follow the plug-in
 * behind them. The fixture builds a root model over a fake wrapper that is also its own source of
 * information items. Tests look a path up through the root or its registry, change the wrapper,
 * the parameter map or the tab index, notify or poll by hand where needed, then compare values and
 * recorded listener events. The last test runs the information model over a ProcessorAdapter and a
 * processor instead, and also lets its timer do the polling.
 */
#include "ElementTestSupport.h"
#include "FakePluginWrapper.h"

#include "datamodel/TlxPluginDataModel.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using Strings = std::vector<std::string>;

// A wrapper whose processor publishes information items.
class InformationWrapper : public FakePluginWrapper, public PluginInformation
{
public:
    struct Item
    {
        juce::String name;
        int type = 0;
        float value = 0.0f, start = 0.0f, end = 1.0f;
        juce::String text;
        // Counter value of the last edit made through change(). 0 lies below the counter's start
        // of 1, so an item put straight into the list does not count as changed.
        int changedAt = 0;
    };

    InformationWrapper() : FakePluginWrapper (4) {}

    // One object is both wrapper and information source, so the returned pointer lives as long as
    // the wrapper. Null stands for a plug-in without information.
    PluginInformation* getInformation() override { return publishes ? this : nullptr; }
    // Duplicates a name, so that a lookup by name has to choose between two indices.
    juce::String getParameterName (int i) override { return i == 3 ? "P1" : FakePluginWrapper::getParameterName (i); }

    int getNumItems() override { return (int) items.size(); }
    juce::String getItemName (int i) override { return items[(size_t) i].name; }
    int getItemType (int i) override { return items[(size_t) i].type; }
    float getItemValue (int i) override { return items[(size_t) i].value; }
    std::pair<float, float> getItemRange (int i) override { return { items[(size_t) i].start, items[(size_t) i].end }; }
    juce::String getItemText (int i) override { return items[(size_t) i].text; }
    std::unique_ptr<juce::MemoryBlock> getItemData (int) override
    {
        ++dataFetches;
        return std::make_unique<juce::MemoryBlock> (64);
    }
    int getChangeCounter() override { return counter; }
    bool hasChangedSince (int c) override { return counter != c; }
    // The whole list is compared for inequality, a single item by order. With the counter at 3 and
    // an item edited at 2, hasChangedSince (2) is true, while that item reports a change since 1
    // but not since 2.
    bool hasItemChangedSince (int i, int c) override { return items[(size_t) i].changedAt > c; }

    // Edits first, then advances the counter and stamps the item with the new value, so a reader
    // that remembers the earlier counter sees both the list and this item as changed. The first
    // call moves the counter from 1 to 2. The index must lie inside the list.
    void change (size_t i, std::function<void (Item&)> edit)
    {
        edit (items[i]);
        items[i].changedAt = ++counter;
    }

    std::vector<Item> items;
    int counter = 1;
    int dataFetches = 0;
    bool publishes = true;
};

// The root is built from the queues and the wrapper, so both are declared before it and outlive
// it.
struct PluginPaths : ::testing::Test
{
    PluginThreadQueues queues;
    InformationWrapper wrapper;
    std::unique_ptr<TlxPluginDataModel> root;

    void SetUp() override
    {
        // Handles an update still pending on the queues now, so that it cannot arrive in the
        // middle of a test.
        queues.handleUpdateNowIfNeeded();
        // The models are built while nothing is published. A test that wants items has to set
        // publishes and then send the processor-changed notification.
        wrapper.publishes = false;
        root = std::make_unique<TlxPluginDataModel> (queues, &wrapper);
    }

    void TearDown() override
    {
        // The root goes while the queues and the wrapper still exist. The short loop run then
        // gives messages already posted a chance to be handled before those two are destroyed.
        root.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    TlxPluginWrapperDataModel& registry() { return root->getRegistry(); }
};

// Dereferences the optional without a check, so it suits texts that yield an index, even an
// invalid one. Texts that are refused outright go to readParameterIndex directly.
ParameterIndex keyOf (const char* text) { return *TlxPluginWrapperDataModel::readParameterIndex (text); }
} // namespace

TEST (PathNumbers, OnlyThePlainDecimalFormMatches)
{
    EXPECT_EQ (TlxPluginWrapperDataModel::readPlainNumber ("0"), std::optional<int> (0));
    EXPECT_EQ (TlxPluginWrapperDataModel::readPlainNumber ("-1"), std::optional<int> (-1));
    EXPECT_EQ (TlxPluginWrapperDataModel::readPlainNumber ("2147483647"), std::optional<int> (2147483647));
    // Every number has a single accepted spelling, so signs, leading zeros and blanks are refused
    // rather than skipped. 2147483648 is one past the largest int and gives no value instead of a
    // clamped one.
    for (auto bad : { "", "07", "+7", "7 ", " 7", "-0", "-", "2147483648", "99999999999999999999", "7a" })
        EXPECT_FALSE (TlxPluginWrapperDataModel::readPlainNumber (bad).has_value()) << bad;
}

TEST (PathNumbers, PageIndexSpecsGiveSaturatedSlots)
{
    EXPECT_TRUE (keyOf ("1,1,1") == ParameterIndex (0, 0, 0));
    // Text counts from 1, the index from 0. With two numbers they are tab and slot, and the
    // sub-page is the first: "2,4" gives (1, 0, 3).
    EXPECT_TRUE (keyOf ("1,1") == ParameterIndex (0, 0, 0));
    EXPECT_TRUE (keyOf ("2,3,4") == ParameterIndex (1, 2, 3));
    EXPECT_TRUE (keyOf ("2,4") == ParameterIndex (1, 0, 3));
    // Unlike plain numbers, these specs tolerate surrounding blanks and trailing characters.
    EXPECT_TRUE (keyOf (" 2 , 4x") == ParameterIndex (1, 0, 3));
    EXPECT_EQ (keyOf ("33,1,1").tab, 32u);
    // 0 would become -1 after the shift to counting from 0. It ends at 32, the same out-of-range
    // tab as 33 does.
    EXPECT_EQ (keyOf ("0,1,1").tab, 32u);
    EXPECT_EQ (keyOf ("1,1,17").slot, 2147483647u);
    // 4294967297 is 2^32 + 1; cut to 32 bits it would be 1 and select tab 0.
    EXPECT_EQ (keyOf ("4294967297,1,1").tab, 32u) << "an overlong number never wraps to a valid one";
    EXPECT_FALSE (keyOf ("99999999999999999999999,1,1").isValid());
    EXPECT_FALSE (TlxPluginWrapperDataModel::readParameterIndex ("1").has_value());
    EXPECT_FALSE (TlxPluginWrapperDataModel::readParameterIndex ("1,2,3,4").has_value());
}

TEST_F (PluginPaths, ParameterNamesReachOneCachedElement)
{
    auto p0 = registry().getElement ("Parameter 0");
    ASSERT_NE (p0, nullptr);
    // Automation numbers start at 4096, so 4096 means parameter 0. That is why 4095 and 8192 are
    // refused below: they would mean parameters -1 and 4096, both outside 0 to 4095.
    EXPECT_EQ (registry().getElement ("Automation Parameter 4096"), p0);
    EXPECT_EQ (p0->getName(), "P0");
    EXPECT_NE (registry().getElement ("Parameter 3"), nullptr);

    for (auto name : { "Parameter 4096", "Parameter -1", "Parameter 07", "Parameter +7", "Parameter 7 ", "Automation Parameter 4095",
                       "Automation Parameter 8192", "Volume", "CurrentSubTab/1", "PageIndex 1", "PageIndex 1,2,3,4" })
        EXPECT_EQ (root->getElement (name), nullptr) << name;

    // Through the root each name has its own wrapper over the shared element.
    auto a = root->getElement ("Parameter 0");
    auto b = root->getElement ("Automation Parameter 4096");
    EXPECT_NE (a, b);
    EXPECT_EQ (dynamic_cast<AlternativeStringReplacingElement&> (*a).getInner(),
               dynamic_cast<AlternativeStringReplacingElement&> (*b).getInner());
}

TEST_F (PluginPaths, SubTabNamesAndTabIndexFlowBothWays)
{
    // -1 in place of a tab number means the current tab.
    EXPECT_EQ (registry().getElement ("CurrentSubTab"), registry().getElement ("SubTab/-1"));

    int rootEmits = 0, registryEmits = 0, pageEmits = 0;
    Trackable receiver;
    root->tabIndex.connect (&receiver, [&] { ++rootEmits; });
    registry().tabIndex.connect (&receiver, [&] { ++registryEmits; });
    registry().getProgramEditPageModel().tabIndex.connect (&receiver, [&] { ++pageEmits; });

    registry().getProgramEditPageModel().tabIndex.set ({ 2, 1 });
    EXPECT_TRUE (root->tabIndex.get() == (TabIndex { 2, 1 }));
    root->tabIndex.set ({ 3, 0 });
    EXPECT_TRUE (registry().getProgramEditPageModel().tabIndex.get() == (TabIndex { 3, 0 }));
    // Two changes, one made at the page model and one at the root, give two emits at every level.
    // A change passed back to where it came from would raise these counts.
    EXPECT_EQ (rootEmits, 2);
    EXPECT_EQ (registryEmits, 2);
    EXPECT_EQ (pageEmits, 2);
}

TEST_F (PluginPaths, ProgramEditModelsWithAndWithoutMap)
{
    // Without a map the setter still exists, but shows the placeholder and refuses both value and
    // name edits.
    auto setter = registry().getElement ("PageIndex/Set/1,1,1");
    ASSERT_NE (setter, nullptr);
    EXPECT_EQ (setter->getText(), "--");
    EXPECT_EQ (setter->getName(), "--");
    EXPECT_FALSE (setter->isSettable());
    EXPECT_FALSE (setter->isNameSettable());
    auto slotElement = registry().getElement ("PageIndex 1,1,1");
    ASSERT_NE (slotElement, nullptr);
    EXPECT_FALSE (slotElement->isValid()) << "no map: delegates to nothing";
    auto current = registry().getElement ("CurrentSubTab");
    EXPECT_FALSE (current->isValid());

    ProgramEditParameterMap map;
    // Keys are automation numbers, 4096 plus the parameter index. They are inserted out of order
    // here, and the choices below come out ascending after the "--" entry.
    map.parameterNames[4100] = "Cutoff (Filter)";
    map.parameterNames[4096] = "Volume";
    root->programEditParameterMap.set (&map);

    const auto& choices = registry().getParameterMapSetterModel().getChoices();
    ASSERT_EQ (choices.size(), 3u);
    EXPECT_EQ (choices[0].name, "--");
    EXPECT_EQ (choices[1].parameter, 4096);
    EXPECT_EQ (choices[2].parameter, 4100);
    // The CC number is the position in the choice list, not the distance from 4096: 4100 is CC 2,
    // not CC 4. A bracketed suffix of the name is dropped.
    EXPECT_EQ (setter->getTextForValue (1), "CC 1 (Volume)");
    EXPECT_EQ (setter->getTextForValue (2), "CC 2 (Cutoff)");

    RecordingListener l;
    slotElement->addListener (&l);
    // The value is cut, not rounded: 1.9 picks choice 1, which is 4096. The setter then takes its
    // name from the map, while the slot element shows parameter 0 itself, named "P0".
    setter->setValue (1.9);
    EXPECT_EQ (map.getParameterAt ({ 0, 0, 0 }), 4096);
    EXPECT_EQ (setter->getName(), "Volume");
    EXPECT_EQ (l.kinds(), Strings ({ "element" }));
    EXPECT_TRUE (slotElement->isValid());
    EXPECT_EQ (slotElement->getName(), "P0");

    // Values below the list clamp to choice 0, "--", which is stored as 2147483647 and leaves the
    // slot without a parameter.
    setter->setValue (-3.0);
    EXPECT_EQ (map.getParameterAt ({ 0, 0, 0 }), 2147483647);
    EXPECT_FALSE (slotElement->isValid());

    // Sub-page counts.
    EXPECT_EQ (map.getNumSubPages (0), 1);
    // The count is the highest used sub-page index plus one, so index 5 gives 6 even though the
    // pages between are empty.
    map.setParameterAt ({ 0, 5, 0 }, 4096);
    EXPECT_EQ (map.getNumSubPages (0), 6);
    EXPECT_EQ (map.getNumSubPages (32), 0);
    slotElement->removeListener (&l);

    // The current-tab element follows the editor's tab both ways.
    map.setSubPageName ({ 2, 0 }, "A");
    map.setSubPageName ({ 2, 1 }, "B");
    map.setSubPageName ({ 2, 2 }, "C");
    auto tab2 = registry().getElement ("SubTab/2");
    auto tab3 = registry().getElement ("SubTab/3");
    root->tabIndex.set ({ 2, 1 });
    EXPECT_DOUBLE_EQ (current->getValue(), 1.0);
    EXPECT_EQ (current->getTextForValue (2.0), "C");
    EXPECT_DOUBLE_EQ (tab2->getValue(), 1.0);
    EXPECT_FALSE (tab3->isValid());
    current->setValue (2.0);
    EXPECT_TRUE (root->tabIndex.get() == (TabIndex { 2, 2 }));
    EXPECT_DOUBLE_EQ (tab2->getValue(), 2.0);

    // The map is a local object and the root outlives it until TearDown, so the pointer has to be
    // withdrawn first.
    root->programEditParameterMap.set (nullptr);
}

TEST_F (PluginPaths, InformationElementsPollOnlyWhileObserved)
{
    wrapper.items = { { "Level", 0, 0.5f, 0.0f, 1.0f, {}, 0 },
                      { "Status", 1, 0.0f, 0.0f, 0.0f, "ok", 0 },
                      { "Blob", 2, 0.0f, 0.0f, 1.0f, {}, 0 } };
    wrapper.publishes = true;
    wrapper.notifyProcessorChangedOnUIThread();
    auto& info = registry().getInformationModel();

    auto level = registry().getElement ("Info/Index/0");
    auto status = registry().getElement ("Info/Named/Status");
    auto blob = registry().getElement ("Info/Index/2");
    // An index past the end still gives an element, but an invalid one.
    auto beyond = registry().getElement ("Info/Index/7");
    EXPECT_DOUBLE_EQ (level->getValue(), 0.5);
    EXPECT_EQ (status->getText(), "ok");
    EXPECT_FALSE (blob->isValid());
    EXPECT_FALSE (beyond->isValid());
    EXPECT_FALSE (info.isPolling()) << "nobody observes";

    RecordingListener l;
    level->addListener (&l);
    EXPECT_TRUE (info.isPolling());

    wrapper.change (0, [] (auto& item) { item.end = 2.0f; });
    info.poll();
    EXPECT_EQ (l.kinds(), Strings ({ "range" }));

    l.clear();
    // A change of type is reported as one "element" event instead of separate value and text
    // events. The item still holds 0.5, yet as a text item its value reads 0.0.
    wrapper.change (0,
                    [] (auto& item)
                    {
                        item.type = 1;
                        item.text = "busy";
                    });
    info.poll();
    EXPECT_EQ (l.kinds(), Strings ({ "element" }));
    EXPECT_DOUBLE_EQ (level->getValue(), 0.0);
    EXPECT_EQ (level->getText(), "busy");

    const int fetches = wrapper.dataFetches;
    // The empty edit still stamps the item, and that alone makes the next poll fetch its data
    // once, although no listener is attached to the blob.
    wrapper.change (2, [] (auto&) {});
    info.poll();
    EXPECT_EQ (wrapper.dataFetches, fetches + 1);

    level->removeListener (&l);
    EXPECT_FALSE (info.isPolling());
}

TEST_F (PluginPaths, ParametersByNameFollowTheHigherIndex)
{
    wrapper.notifyProcessorChangedOnUIThread();
    EXPECT_EQ (registry().getElement ("Parameter/Named/P2")->getName(), "P2");
    // Parameters 1 and 3 share the name "P1".
    auto byName = registry().getElement ("Parameter/Named/P1");
    // Comparing the underlying elements shows which index won: the name leads to parameter 3, not
    // 1.
    EXPECT_EQ (byName->getUnderlyingElement (1), registry().getElement ("Parameter 3")->getUnderlyingElement (1));
    EXPECT_FALSE (registry().getElement ("Parameter/Named/Missing")->isValid());
    EXPECT_FALSE (registry().getElement ("Info/Named/Level")->isValid()) << "no information published";
}

//==============================================================================
#include "TestProcessor.h"
#include "editor/ProcessorAdapter.h"

namespace
{
// Both items share one range, and the change test ignores the item index, so any move of the
// counter marks the number and the blob as changed together.
class InformationProcessor : public TestProcessor, public AudioPluginInstanceExtendedInformation
{
public:
    int getNumItems() override { return 2; }
    juce::String getItemName (int i) override { return i == 0 ? "Level" : "Blob"; }
    int getItemKind (int i) override { return i == 0 ? numberItem : listItem; }
    float getItemValue (int) override { return 0.5f; }
    std::pair<float, float> getItemRange (int) override { return { 0.0f, end }; }
    juce::String getItemText (int) override { return {}; }
    juce::StringArray getItemList (int) override { return {}; }
    std::unique_ptr<juce::MemoryBlock> getItemData (int) override
    {
        ++dataFetches;
        return std::make_unique<juce::MemoryBlock> (1024);
    }
    int getChangeCounter() override { return counter; }
    bool hasChangedSince (int c) override { return c != counter; }
    bool hasItemChangedSince (int, int c) override { return c != counter; }

    float end = 1.0f;
    int counter = 0;
    int dataFetches = 0;
};
} // namespace

TEST (InformationThroughTheAdapter, RangeChangeAloneGivesOneRangeChangedAndBlocksAreFreed)
{
    auto processor = std::make_shared<InformationProcessor>();
    {
        // Each object is given a pointer to the one before it, so this order makes them go in
        // reverse, all before the processor.
        ProcessorAdapter adapter (processor);
        ASSERT_NE (adapter.getInformation(), nullptr);
        ExtendedPluginInstanceDataModel model (&adapter);
        NamedExtendedPluginInstanceDataModel named (&model);

        auto level = model.getElement (0);
        EXPECT_DOUBLE_EQ (level->getValue(), 0.5);
        EXPECT_EQ (named.getElement ("Level")->getName(), "Level");
        EXPECT_FALSE (model.isPolling());

        RecordingListener l;
        level->addListener (&l);
        EXPECT_TRUE (model.isPolling());

        processor->end = 2.0f;
        // Without this step the poll would see no change, since the processor compares counters
        // and not ranges. The value stays 0.5, which leaves the range as the one difference.
        ++processor->counter;
        const int fetches = processor->dataFetches;
        model.poll();
        EXPECT_EQ (l.kinds(), Strings ({ "range" }));
        EXPECT_EQ (processor->dataFetches, fetches + 1) << "the data item is read and its block freed";

        // The 20 ms poll runs on the message loop by itself.
        l.clear();
        processor->end = 3.0f;
        ++processor->counter;
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! l.kinds().empty(); }));
        EXPECT_EQ (l.kinds(), Strings ({ "range" }));
        level->removeListener (&l);
        EXPECT_FALSE (model.isPolling());
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
