/*
 * Checks how a PageDescription turns a PageData into TabDescriptions, one at a time by index or in
 * turn through forEachTab. A complete page hands out the tabs it lists, while a partial page
 * repeats its tab (0, 0) with a growing handle offset. Results may outlive the description they
 * came from, so later cases watch shared ownership, the focus memory kept per index, and a
 * description made without a page. No widgets are built; the tests stop at the root record and the
 * root bounds.
 */
#include "PageTestUtilities.h"

#include "editor/PageDescription.h"

using namespace PageTest;

namespace
{
// The componentName is the same for each tab, so tests tell tabs apart by tabName.
PageData::Tab makeTab (const juce::String& name, float scale = 1.0f)
{
    PageData::Tab tab;
    tab.componentName = "Strip";
    tab.tabName = name;
    tab.initialSize = { 0, 0, 200, 100 };
    tab.scale = scale;
    return tab;
}

// Each description gets its own empty definition table, focus memory and storage, so nothing
// carries over from one description to the next.
PageDescription describe (std::shared_ptr<PageData> page, float scale = 1.0f)
{
    return PageDescription (std::make_shared<CountingAssets>(), std::move (page), std::make_shared<CustomDefinitionTable>(),
                            std::make_shared<FocusMemoryMap>(), std::make_shared<SimpleLocalStorage>(), scale);
}

// offset is the handle distance between two repetitions. The single tab sits at (0, 0), the place
// a partial page takes its tab from.
std::shared_ptr<PageData> partialPage (int offset)
{
    auto page = std::make_shared<PageData>();
    page->offsetInfo = { OffsetInfo::DescriptionType::partialDescription, offset };
    page->tabs[{ 0, 0 }] = makeTab ("Only");
    return page;
}

struct Visit
{
    TabIndex index;
    juce::String name;
    int32_t handleOffset;
    bool operator== (const Visit& o) const { return index == o.index && name == o.name && handleOffset == o.handleOffset; }
};

// Lets GoogleTest print a mismatch in readable form. It has to be in the same namespace as Visit,
// where argument-dependent lookup finds it.
std::ostream& operator<< (std::ostream& os, const Visit& v)
{
    return os << "(" << v.index.tab << ", " << v.index.subTab << ") " << v.name << " +" << v.handleOffset;
}

std::vector<Visit> visits (PageDescription& description, int count)
{
    std::vector<Visit> result;
    description.forEachTab (count,
                            [&] (TabIndex index, TabDescription tab) {
                                result.push_back ({ index, tab.tabName, tab.handleOffset });
                            });
    return result;
}
} // namespace

TEST (PageDescriptions, CompletePagesVisitTabsInIndexOrder)
{
    auto page = std::make_shared<PageData>();
    // The tabs are added out of order, so the expected order can only come from the index.
    page->tabs[{ 1, 0 }] = makeTab ("C");
    page->tabs[{ 0, 2 }] = makeTab ("B");
    page->tabs[{ 0, 1 }] = makeTab ("A");
    auto description = describe (page);

    const std::vector<Visit> expected { { { 0, 1 }, "A", 0 }, { { 0, 2 }, "B", 0 }, { { 1, 0 }, "C", 0 } };
    EXPECT_EQ (visits (description, -1), expected);
    EXPECT_EQ (visits (description, 1), expected); // a listing page ignores the count
}

// The count is divided by the offset and rounded up: 24 / 8 gives 3 tabs, 25 gives 4 and 1 gives
// 1, while -1 asks for a single tab. The tab at index n is named n + 1 and shifted by 8n, so the
// third is "3" at 16.
TEST (PageDescriptions, PartialPagesRepeatTheirFirstTab)
{
    auto page = partialPage (8);
    auto description = describe (page);

    EXPECT_EQ (visits (description, 24), (std::vector<Visit> { { { 0, 0 }, "1", 0 }, { { 1, 0 }, "2", 8 }, { { 2, 0 }, "3", 16 } }));
    EXPECT_EQ (visits (description, 25).size(), 4u);
    EXPECT_EQ (visits (description, 1).size(), 1u);
    EXPECT_EQ (visits (description, -1), (std::vector<Visit> { { { 0, 0 }, "1", 0 } }));

    // Every repetition is built from the listed tab.
    const auto third = description.getTabDescription ({ 2, 0 });
    // The pointer leads into the page itself and not to a copy, while the index belongs to the
    // repetition.
    EXPECT_EQ (third.tab.get(), &page->tabs.at ({ 0, 0 }));
    EXPECT_EQ (third.tabIndex, (TabIndex { 2, 0 }));
}

// A count of -1 gives one tab even when the offset is of no use, whereas -2 and 0 give none with a
// good offset. An offset of 0 cannot be divided by, and 24 / -8 = -3 is no number of tabs.
TEST (PageDescriptions, PartialPagesWithoutAQuotientVisitNothing)
{
    for (const int offset : { 0, -8 })
    {
        auto description = describe (partialPage (offset));
        EXPECT_TRUE (visits (description, 24).empty()) << offset;
        EXPECT_EQ (visits (description, -1).size(), 1u) << offset;
    }

    auto description = describe (partialPage (8));
    EXPECT_TRUE (visits (description, -2).empty());
    EXPECT_TRUE (visits (description, 0).empty());

    // A partial page without the tab (0, 0) describes every tab as the default.
    auto page = partialPage (8);
    page->tabs.clear();
    // The page does list (1, 0), but a partial page looks for (0, 0), so asking for (1, 0) finds
    // nothing either.
    page->tabs[{ 1, 0 }] = makeTab ("Other");
    auto missing = describe (page);
    for (const auto index : { TabIndex { 0, 0 }, TabIndex { 1, 0 } })
    {
        const auto tab = missing.getTabDescription (index);
        EXPECT_EQ (tab.tab, nullptr);
        EXPECT_EQ (tab.tabIndex, TabIndex());
        EXPECT_EQ (tab.scale, 1.0f);
    }
}

TEST (PageDescriptions, RootBoundsCarryTheCombinedScale)
{
    const auto rootBounds = [] (float tabScale, float pageScale)
    {
        auto page = std::make_shared<PageData>();
        page->tabs[{ 0, 0 }] = makeTab ("T", tabScale);
        return describe (page, pageScale).getTabDescription ({ 0, 0 }).getRootBounds();
    };

    // 2 x 0.57 = 1.14 is not exact in float, hence the tolerance. The scale goes into the
    // transform, and the bounds keep the tab's own 200 x 100.
    const auto scaled = rootBounds (2.0f, 0.57f);
    EXPECT_NEAR (scaled.transform.mat00, 1.14f, 1e-6f);
    EXPECT_NEAR (scaled.transform.mat11, 1.14f, 1e-6f);
    EXPECT_EQ (scaled.transform.mat01, 0.0f);
    EXPECT_EQ (scaled.transform.mat02, 0.0f);
    EXPECT_EQ (scaled.bounds, juce::Rectangle<float> (0.0f, 0.0f, 200.0f, 100.0f));
    EXPECT_EQ (scaled.acceptsHWFocus, DefinitionNames::AcceptsFocus::children);
    EXPECT_EQ (scaled.boundsType, DefinitionNames::BoundsType::absolute);

    // 0.5 x 2 = 1 needs no scaling. A product of 0 gives the identity too, where a real scale of 0
    // would shrink the tab to nothing.
    EXPECT_TRUE (rootBounds (0.5f, 2.0f).transform.isIdentity());
    EXPECT_TRUE (rootBounds (0.0f, 2.0f).transform.isIdentity());

    auto page = std::make_shared<PageData>();
    page->tabs[{ 0, 0 }] = makeTab ("T");
    const auto record = describe (page).getTabDescription ({ 0, 0 }).getRootRecord();
    EXPECT_EQ (record.definitionName, "Strip");
    // The widget name comes from the componentName and not from the tab name "T".
    EXPECT_EQ (record.name, "Strip");
    EXPECT_EQ (record.handleName, "Invalid");
}

TEST (PageDescriptions, FocusMemoryPerTabIndex)
{
    auto page = std::make_shared<PageData>();
    page->tabs[{ 0, 0 }] = makeTab ("T");
    auto description = describe (page);

    const auto first = description.getTabDescription ({ 0, 0 });
    // Written through the first description and read through the second, which works because both
    // share one memory object for the index (0, 0).
    first.focusMemory->focussedHolder = 3;
    const auto again = description.getTabDescription ({ 0, 0 });
    EXPECT_EQ (description.getFocusMemory()->size(), 1u);
    EXPECT_EQ (again.focusMemory, first.focusMemory);
    EXPECT_EQ (again.focusMemory->focussedHolder, 3);
    EXPECT_EQ (description.getTabDescription ({ 5, 0 }).tab, nullptr); // not listed: no entry either
    EXPECT_EQ (description.getFocusMemory()->size(), 1u);
}

TEST (PageDescriptions, TabDescriptionsOutliveTheirPage)
{
    auto page = std::make_shared<PageData>();
    page->tabs[{ 0, 0 }] = makeTab ("Kept");
    page->replacementStrings["P"] = { "a" };
    // The page is moved into the description below, so the test keeps no owning pointer of its
    // own, and this weak one shows when the last owner is gone.
    std::weak_ptr<PageData> watch = page;

    TabDescription tab;
    std::shared_ptr<PageData::ReplacementStrings> strings;
    {
        auto description = describe (std::move (page));
        tab = description.getTabDescription ({ 0, 0 });
        strings = description.getReplacementStrings();
    }
    // The description has been destroyed, so what still keeps the page alive is held by tab and
    // strings.
    EXPECT_FALSE (watch.expired());
    EXPECT_EQ (tab.tab->tabName, "Kept");
    EXPECT_EQ (strings->at ("P"), std::vector<juce::String> { "a" });
    tab = {};
    strings.reset();
    EXPECT_TRUE (watch.expired());
}

// Page, definitions and focus memory are null, yet the calls still answer: no strings, no visits
// for either count, and a tab description without a tab. The local storage works as usual.
TEST (PageDescriptions, InertDescription)
{
    PageDescription inert (std::make_shared<CountingAssets>(), nullptr, nullptr, nullptr, std::make_shared<SimpleLocalStorage>(), 1.0f);
    EXPECT_FALSE (inert.isUsable());
    EXPECT_EQ (inert.getReplacementStrings(), nullptr);
    ASSERT_NE (inert.getLocalStorage(), nullptr);
    inert.getLocalStorage()->set ("x", 4);
    EXPECT_EQ (inert.getLocalStorage()->get ("x"), 4);
    EXPECT_TRUE (visits (inert, -1).empty());
    EXPECT_TRUE (visits (inert, 24).empty());
    EXPECT_EQ (inert.getTabDescription ({ 0, 0 }).tab, nullptr);

    PreloadedAssets preloaded (std::make_shared<CountingAssets>());
    inert.getTabDescription ({ 0, 0 }).preloadAssets (preloaded); // nothing to walk, nothing thrown
}
