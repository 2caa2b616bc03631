/*
 * Checks how a component bound to data-model elements decides whether it is visible, whether it
 * takes the hardware focus, and where it sits. Handle names are first resolved to elements through
 * a remapping; the component then reacts to the elements' validity and name changes, to
 * setFocussed and to parentShowing. Each test builds a TestDataModel first, constructs the
 * component over it, changes one input and reads the result straight away, with no message loop in
 * between. Placement depends on a parent, so the bounds tests add the component to one and then
 * resize it.
 */
#include "touch/ConnectableComponent.h"

#include "touch/ConnectableTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using AcceptsFocus = BoundsData::AcceptsFocus;
using WhenInvalid = BoundsData::WhenDataModelInvalid;
using WhenVisible = BoundsData::WhenVisible;

// The defaults leave the data-model mode as the one required choice. The bounds type is absolute,
// so tests of other placements must overwrite it.
BoundsData makeBounds (WhenInvalid mode, WhenVisible when = WhenVisible::always, AcceptsFocus accepts = AcceptsFocus::children)
{
    BoundsData b;
    b.showWhenDataModelInvalid = mode;
    b.whenVisible = when;
    b.acceptsHWFocus = accepts;
    b.boundsType = BoundsData::BoundsType::absolute;
    return b;
}

struct Built
{
    // Members are built in declaration order, whatever the initialiser list says: handles reads
    // record, and component reads handles. Destruction runs in reverse, so the component goes
    // first. Reordering the members would hand out references to unbuilt objects. The model must
    // outlive the whole object.
    Built (TestDataModel& model, std::vector<juce::String> names, const BoundsData& b, HandleRemapping remapping = {})
        : record (std::move (names)), handles (record, b, model, std::move (remapping)), component ("Widget", handles, b)
    {
    }

    HandlesRecord record;
    ComponentHandles handles;
    ConnectableComponent component;
};

TEST (ComponentHandlesTest, ResolvesRemappedNamesUnderTheRecordsNames)
{
    TestDataModel model;
    auto level = model.add ("Parameter 3");
    model.add ("Extra");
    // A repeated name and an unknown one show that the resolved list keeps one slot for each
    // record entry.
    HandlesRecord record ({ "Data", "Missing", "Data" });
    BoundsData b;
    b.additionalInvalidatingHandles = { "Other" };
    HandleRemapping remapping;
    remapping.renames["Data"] = "Parameter 3";
    // Renames also apply to the additional invalidating handles: "Other" must arrive as the
    // element "Extra".
    remapping.renames["Other"] = "Extra";

    ComponentHandles handles (record, b, model, remapping);

    // Lookups use the record's own name, "Data", although the element behind it is "Parameter 3".
    EXPECT_EQ (handles.getElement ("Data"), level);
    EXPECT_EQ (handles.getElement ("Missing"), nullptr);
    // Slots keep the record's order. The unknown name leaves a null in slot 1 instead of
    // shortening the list, and the repeated name fills slots 0 and 2 with the same element.
    ASSERT_EQ (handles.handleElements.size(), 3u);
    EXPECT_EQ (handles.handleElements[0], level);
    EXPECT_EQ (handles.handleElements[1], nullptr);
    EXPECT_EQ (handles.handleElements[2], level);
    ASSERT_EQ (handles.additionalInvalidatingElements.size(), 1u);
    EXPECT_EQ (handles.additionalInvalidatingElements[0], model.elements["Extra"]);

    // A name that is not one of the handles is answered without the data model.
    auto asked = model.requested.size();
    // "Parameter 3" is the target of a rename, not a handle name, and "data" differs in case
    // alone. Both give null, so the match is exact and made before remapping.
    EXPECT_EQ (handles.getElement ("Parameter 3"), nullptr);
    EXPECT_EQ (handles.getElement ("data"), nullptr);
    EXPECT_EQ (model.requested.size(), asked);
}

TEST (ConnectableComponentTest, NameAndComponentIdComeFromTheConstructor)
{
    TestDataModel model;
    Built built (model, {}, makeBounds (WhenInvalid::show));
    EXPECT_EQ (built.component.getName(), "Widget");
    EXPECT_EQ (built.component.getComponentID(), "Widget");
    EXPECT_TRUE (built.component.isOperable());
}

TEST (ConnectableComponentTest, ShowWithoutAdditionalHandlesNeverAcceptsFocus)
{
    TestDataModel model;
    auto e = model.add ("Data");
    // Asks for focus with yes, so that the no expected below comes from the show mode and not from
    // the data.
    Built built (model, { "Data" }, makeBounds (WhenInvalid::show, WhenVisible::always, AcceptsFocus::yes));

    // In show mode validity cannot change the outcome, so the component does not register with its
    // own element at all.
    EXPECT_EQ (e->getNumListeners(), 0);
    EXPECT_TRUE (built.component.isVisible());
    EXPECT_EQ (built.component.focusAcceptance.get(), AcceptsFocus::no);
    e->changeValidity (false);
    EXPECT_TRUE (built.component.isVisible());
}

TEST (ConnectableComponentTest, ShowWithAdditionalHandlesHidesOnThemOnly)
{
    TestDataModel model;
    // The component's own element is invalid from the start, yet it must not hide anything; the
    // additional element alone decides.
    auto own = model.add ("Data", false);
    auto extra = model.add ("Extra");
    auto b = makeBounds (WhenInvalid::show);
    b.additionalInvalidatingHandles = { "Extra" };
    Built built (model, { "Data" }, b);

    EXPECT_EQ (own->getNumListeners(), 0);
    EXPECT_TRUE (built.component.isVisible());
    extra->changeValidity (false);
    EXPECT_FALSE (built.component.isVisible());
    extra->changeValidity (true);
    EXPECT_TRUE (built.component.isVisible());
    // Visible again, but the show mode still refuses focus, even with additional handles present.
    EXPECT_EQ (built.component.focusAcceptance.get(), AcceptsFocus::no);
}

TEST (ConnectableComponentTest, HideVisibilityFollowsHandleValidity)
{
    // firstValid and secondValid set the elements "A" and "B"; visible is the expected result.
    // "Missing" is never added to the model, so it stays unresolved.
    struct Case
    {
        std::vector<juce::String> names;
        bool firstValid, secondValid, visible;
    };
    const Case cases[] = {
        { {}, true, true, true },                   // no handles at all (a separator)
        { { "A", "B" }, true, false, true },        // one of two valid
        { { "A", "B" }, false, false, false },      // none valid
        { { "A", "Missing" }, false, false, false } // an unresolved handle is never valid
    };

    for (auto& c : cases)
    {
        // A new model for each row keeps elements and listeners of one case from reaching the
        // next.
        TestDataModel model;
        model.add ("A", c.firstValid);
        model.add ("B", c.secondValid);
        Built built (model, c.names, makeBounds (WhenInvalid::hide));
        EXPECT_EQ (built.component.isVisible(), c.visible) << c.names.size();
    }
}

TEST (ConnectableComponentTest, HideWithoutHandlesFollowsAdditionalHandles)
{
    TestDataModel model;
    auto extra = model.add ("Extra", false);
    auto b = makeBounds (WhenInvalid::hide);
    // With no handles of its own, the component takes its validity from this element, which starts
    // invalid.
    b.additionalInvalidatingHandles = { "Extra" };
    Built built (model, {}, b);

    EXPECT_FALSE (built.component.isVisible());
    extra->changeValidity (true);
    EXPECT_TRUE (built.component.isVisible());
    // Focus needs a handle of the component's own; a valid additional one makes it visible but not
    // focusable.
    EXPECT_EQ (built.component.focusAcceptance.get(), AcceptsFocus::no);
}

TEST (ConnectableComponentTest, HideOnInvalidNameTreatsAnEmptyNameAsInvalid)
{
    TestDataModel model;
    auto e = model.add ("Data");
    // The name is set directly before the component exists, so the first check covers the state
    // read at construction. The later changeName calls cover updates. Validity is never touched,
    // so the name alone decides.
    e->name = "";
    Built built (model, { "Data" }, makeBounds (WhenInvalid::hideOnInvalidName));

    EXPECT_FALSE (built.component.isVisible());
    e->changeName ("Lead");
    EXPECT_TRUE (built.component.isVisible());
    e->changeName ("");
    EXPECT_FALSE (built.component.isVisible());
}

TEST (ConnectableComponentTest, FocussedVisibilityModes)
{
    TestDataModel model;
    model.add ("Data");
    // Two components watch one element with opposite focus modes, so each step must give opposite
    // results while the handle is valid.
    Built whenFocussed (model, { "Data" }, makeBounds (WhenInvalid::hide, WhenVisible::whenFocussed));
    Built whenNotFocussed (model, { "Data" }, makeBounds (WhenInvalid::hide, WhenVisible::whenNotFocussed));

    EXPECT_FALSE (whenFocussed.component.isVisible());
    EXPECT_TRUE (whenNotFocussed.component.isVisible());

    whenFocussed.component.setFocussed (true);
    whenNotFocussed.component.setFocussed (true);
    EXPECT_TRUE (whenFocussed.component.isVisible());
    EXPECT_FALSE (whenNotFocussed.component.isVisible());

    // Focus alone does not show a component whose handles are invalid.
    model.elements["Data"]->changeValidity (false);
    // The component is still focussed here: visibility needs both a valid handle and the matching
    // focus state.
    EXPECT_FALSE (whenFocussed.component.isVisible());
}

TEST (ConnectableComponentTest, FocusAcceptanceFollowsVisibilityAndSettableHandles)
{
    TestDataModel model;
    auto e = model.add ("Data");
    // whenNotFocussed lets setFocussed switch visibility off and on, and the acceptance must
    // follow it down to no and back to children.
    Built built (model, { "Data" }, makeBounds (WhenInvalid::hide, WhenVisible::whenNotFocussed, AcceptsFocus::children));

    EXPECT_EQ (built.component.focusAcceptance.get(), AcceptsFocus::children);
    built.component.setFocussed (true); // now invisible
    EXPECT_EQ (built.component.focusAcceptance.get(), AcceptsFocus::no);
    built.component.setFocussed (false);
    EXPECT_EQ (built.component.focusAcceptance.get(), AcceptsFocus::children);

    // settable is a plain field, and validity was already true. The changeValidity call is there
    // to make the component look at its element again; it stays visible but stops accepting focus.
    e->settable = false;
    e->changeValidity (true);
    EXPECT_EQ (built.component.focusAcceptance.get(), AcceptsFocus::no);
}

TEST (ConnectableComponentTest, NoHandlesNeverAcceptFocus)
{
    TestDataModel model;
    Built built (model, {}, makeBounds (WhenInvalid::hide, WhenVisible::always, AcceptsFocus::yes));
    EXPECT_TRUE (built.component.isVisible());
    EXPECT_EQ (built.component.focusAcceptance.get(), AcceptsFocus::no);
}

TEST (ConnectableComponentTest, ShowingNeedsParentShowingAndVisibility)
{
    TestDataModel model;
    model.add ("Data");
    Built built (model, { "Data" }, makeBounds (WhenInvalid::hide, WhenVisible::whenNotFocussed));
    auto& c = built.component;

    EXPECT_TRUE (c.isVisible());
    // Being visible is not enough: parentShowing starts false, and showing is true only while both
    // hold.
    EXPECT_FALSE (c.showing.get());
    c.parentShowing = true;
    EXPECT_TRUE (c.showing.get());
    c.setFocussed (true);
    EXPECT_FALSE (c.showing.get());
    c.setFocussed (false);
    EXPECT_TRUE (c.showing.get());
    c.parentShowing = false;
    EXPECT_FALSE (c.showing.get());
}

TEST (ConnectableComponentTest, BoundsAreAppliedWhenTheComponentGetsAParent)
{
    TestDataModel model;
    juce::Component parent;
    // The odd size makes the proportional results fall between pixels, which exposes the rounding.
    parent.setSize (301, 201);

    auto absolute = makeBounds (WhenInvalid::show);
    absolute.bounds = { 10.2f, 20.7f, 30.5f, 40.1f };
    Built a (model, {}, absolute);
    // Until there is a parent the stored bounds are not applied, so the rectangle is still empty.
    EXPECT_EQ (a.component.getBounds(), juce::Rectangle<int>());
    parent.addAndMakeVisible (a.component);
    // Absolute bounds grow to whole pixels: left 10.2 and top 20.7 round down to 10 and 20, right
    // 40.7 and bottom 60.8 round up to 41 and 61. That gives a width of 31 and a height of 41.
    EXPECT_EQ (a.component.getBounds(), juce::Rectangle<int> (10, 20, 31, 41));
    EXPECT_EQ (a.component.getRight(), 41);
    EXPECT_EQ (a.component.getBottom(), 61);

    auto proportional = makeBounds (WhenInvalid::show);
    proportional.boundsType = BoundsData::BoundsType::proportional;
    proportional.bounds = { 0.5f, 0.25f, 0.5f, 0.5f };
    Built p (model, {}, proportional);
    // Dummy bounds, which joining the parent must overwrite.
    p.component.setBounds (1, 2, 3, 4);
    parent.addAndMakeVisible (p.component);
    // Proportional values are cut off one by one: 150.5, 50.25, 150.5 and 100.5 become 150, 50,
    // 150 and 100. Rounding outwards as for absolute bounds would give a width of 151 instead.
    EXPECT_EQ (p.component.getBounds(), juce::Rectangle<int> (150, 50, 150, 100));

    // Resizing the parent places it again.
    parent.setSize (100, 40);
    EXPECT_EQ (p.component.getBounds(), juce::Rectangle<int> (50, 10, 50, 20));

    // Without a parent nothing changes.
    parent.removeChildComponent (&p.component);
    // Leaving the parent keeps the last placement and does not reset it.
    EXPECT_EQ (p.component.getBounds(), juce::Rectangle<int> (50, 10, 50, 20));
}

TEST (ConnectableComponentTest, OutOfRangeBoundsAreHeldToAFiniteArea)
{
    TestDataModel model;
    juce::Component parent;
    parent.setSize (200, 100);
    // Equals 16777216; twice this value, the widest result expected here, still fits in an int.
    constexpr int limit = 1 << 24;

    auto huge = makeBounds (WhenInvalid::show);
    // These floats lie at or beyond the ends of the int range, where a plain cast would be
    // undefined, and the height is not a number at all.
    huge.bounds = { -2147483648.0f, 5.0f, 4294967295.0f, std::numeric_limits<float>::quiet_NaN() };
    Built a (model, {}, huge);
    parent.addChildComponent (a.component);
    // The left edge is held at -limit and the right edge at limit, hence the width of 2 * limit.
    // The NaN height becomes 0, while the ordinary y of 5 is untouched.
    EXPECT_EQ (a.component.getBounds(), juce::Rectangle<int> (-limit, 5, 2 * limit, 0));

    auto scaled = makeBounds (WhenInvalid::show);
    scaled.boundsType = BoundsData::BoundsType::proportional;
    scaled.bounds = { 1.0e30f, 0.5f, std::numeric_limits<float>::infinity(), 0.5f };
    Built p (model, {}, scaled);
    parent.addChildComponent (p.component);
    // The huge x is held at limit and the infinite width ends as 0. The finite values still scale
    // with the parent: 0.5 of 100 is 50 for both y and height.
    EXPECT_EQ (p.component.getBounds(), juce::Rectangle<int> (limit, 50, 0, 50));
}

TEST (ConnectableComponentTest, RelativeBoundsAndUnresolvableExpressions)
{
    TestDataModel model;
    juce::Component parent;
    parent.setSize (200, 100);

    auto relative = makeBounds (WhenInvalid::show);
    relative.boundsType = BoundsData::BoundsType::relative;
    // The four expressions are left, top, right and bottom, not width and height. With a 200 by
    // 100 parent the right edge is 190 and the bottom 95, so the size is 180 by 90.
    relative.relativeBounds = "10, 5, parent.width - 10, parent.height - 5";
    Built r (model, {}, relative);
    parent.addAndMakeVisible (r.component);
    EXPECT_EQ (r.component.getBounds(), juce::Rectangle<int> (10, 5, 180, 90));

    // An unknown name in page text leaves the component where it is.
    relative.relativeBounds = "10, 5, nowhere.width, 20";
    Built bad (model, {}, relative);
    // Recognisable starting bounds show that the failed evaluation moved nothing, first on joining
    // the parent and again when the parent is resized.
    bad.component.setBounds (7, 8, 9, 10);
    EXPECT_NO_THROW (parent.addAndMakeVisible (bad.component));
    EXPECT_EQ (bad.component.getBounds(), juce::Rectangle<int> (7, 8, 9, 10));
    EXPECT_NO_THROW (parent.setSize (300, 300));
    EXPECT_EQ (bad.component.getBounds(), juce::Rectangle<int> (7, 8, 9, 10));
}

TEST (ConnectableComponentTest, TransformIsSetOnlyWhenUsable)
{
    TestDataModel model;
    auto b = makeBounds (WhenInvalid::show);
    b.transform = juce::AffineTransform::scale (0.57f);
    Built scaled (model, {}, b);
    EXPECT_TRUE (scaled.component.isTransformed());
    EXPECT_EQ (scaled.component.getTransform(), juce::AffineTransform::scale (0.57f));

    // A horizontal scale of 0 flattens the component and cannot be inverted, so the transform is
    // dropped and the component stays untransformed.
    b.transform = juce::AffineTransform::scale (0.0f, 1.0f);
    Built singular (model, {}, b);
    EXPECT_FALSE (singular.component.isTransformed());

    // An empty initialiser is the identity transform, which counts as no transform.
    b.transform = {};
    Built identity (model, {}, b);
    EXPECT_FALSE (identity.component.isTransformed());
}

TEST (ConnectableComponentTest, DestructionDetachesFromElements)
{
    TestDataModel model;
    auto e = model.add ("Data");
    auto extra = model.add ("Extra");
    auto b = makeBounds (WhenInvalid::hide);
    b.additionalInvalidatingHandles = { "Extra" };
    {
        Built built (model, { "Data" }, b);
        // Hide mode depends on both elements, so it registers one listener on the handle and one
        // on the additional element.
        EXPECT_EQ (e->getNumListeners(), 1);
        EXPECT_EQ (extra->getNumListeners(), 1);
    }
    EXPECT_EQ (e->getNumListeners(), 0);
    EXPECT_EQ (extra->getNumListeners(), 0);
    // The element outlives the component; a listener left behind would be called here after its
    // destruction.
    EXPECT_NO_THROW (e->changeValidity (false));
}
} // namespace
