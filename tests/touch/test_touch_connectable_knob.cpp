/*
 * Tests the connectable knob together with a bound element. Data picks the painter, the label and
 * the drag direction; BoundKnob supplies a model element, builds the widget on a page and sends it
 * pointer drags. The tests then compare the knob's state with the element's value and its log of
 * calls, which shows whether a change was written back or stayed in the knob.
 */
#include "touch/PreloadedAssets.h"
#include "touch/TouchConnectableKnob.h"
#include "touch/TouchConnectableLabel.h"

#include "touch/DefinitionTestUtilities.h"
#include "touch/SliderTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using KnobType = DefinitionNames::KnobType;

// A film strip of ten 20 x 20 frames in a folder of its own.
struct StripFolder
{
    StripFolder()
    {
        folder.createDirectory();
        juce::Image strip (juce::Image::ARGB, 20, 200, true);
        juce::Graphics (strip).fillAll (juce::Colours::orange);
        juce::FileOutputStream out (folder.getChildFile ("strip.png"));
        juce::PNGImageFormat().writeImageToStream (strip, out);
    }
    ~StripFolder() { folder.deleteRecursively(); }

    // A name of its own: test processes run side by side, and a name merely free when asked
    // can be taken, and deleted, by another one meanwhile.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("knobStrip-" + juce::Uuid().toString()) };
};

// Works in two stages so that a test can preload assets or change the data between construction
// and build(). The element is registered under the handle name the data has at construction, while
// build() resolves the name it has by then.
struct BoundKnob
{
    explicit BoundKnob (TouchConnectableKnob::Data d) : data (std::move (d))
    {
        element = model.add (data.handleName);
        // With range 0 to 10 and a knob of 100 pixels, a drag of 10 pixels is worth 1.
        element->range = element->displayRange = { 0.0, 10.0 };
        element->fineIncrement = 0.1;
        element->coarseIncrement = 1.0;
        element->value = 4.0;
    }

    TouchConnectableKnob& build()
    {
        auto handles = handlesFor (data, model);
        BoundsData bounds;
        bounds.bounds = { 20.0f, 20.0f, 100.0f, 100.0f };
        widget = std::make_unique<TouchConnectableKnob> (bounds, data, assets, handles);
        page.setBounds (0, 0, 300, 300);
        page.addAndMakeVisible (*widget);
        return *widget;
    }

    // Needs build() to have run, since it goes through the widget's touch target. The press, move
    // and release form one complete gesture.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        auto& target = *widget->getTouchTarget();
        PointerDriver pointer (target.processor, target);
        pointer.press (from);
        pointer.dragTo (to);
        pointer.release (to);
    }

    TouchConnectableKnob::Data data;
    BoundDataModel model;
    std::shared_ptr<BoundElement> element;
    PreloadedAssets assets { std::make_shared<AssetsCacheNonCaching>() };
    juce::Component page;
    // Declared last so that it is destroyed first, while the page, assets, element and model it
    // was built with still exist.
    std::unique_ptr<TouchConnectableKnob> widget;
};

TouchConnectableKnob::Data knobData (KnobType type, const juce::String& handleName = "Cutoff")
{
    TouchConnectableKnob::Data d;
    d.knobType = type;
    d.handleName = handleName;
    return d;
}

TouchConnectableKnob::Data readKnob (const std::string& json)
{
    // std::get throws if the record was read as another kind of widget, so a wrong type fails the
    // test at once.
    return std::get<TouchConnectableKnob::Data> (DefinitionTest::readData ("Knob", json));
}
} // namespace

TEST (TouchConnectableKnob, AFilmStripKnobDragsTheWayItsRecordSays)
{
    StripFolder strip;
    const std::string fields = "'knobType': 'FilmStrip', 'filmStrip': 'strip.png', 'numFrames': 10, 'invert': false,"
                               " 'dragOrientation': 'Horizontal', 'handleName': 'Cutoff'}";
    // The same fields are read under two record versions. Version 3 follows the stored horizontal
    // orientation, while version 2 drags vertically in spite of it.
    for (int version : { 3, 2 })
    {
        BoundKnob k (readKnob ("{'version': " + std::to_string (version) + ", " + fields));
        k.assets.preloadFilmStrip (10, "strip.png", strip.folder);
        auto& knob = k.build().getKnob();
        EXPECT_NE (dynamic_cast<TouchSliderFilmstripPainter*> (knob.getPainter()), nullptr);

        // A drag along the active axis covers 20 of 100 pixels, a fifth of the range: 4 + 2 = 6. A
        // drag across it changes nothing. The second drag starts from the value the first one
        // left, so version 3 stays at 6 and version 2 goes from 4 to 6.
        k.drag ({ 60, 60 }, { 80, 60 }); // sideways
        const double afterSideways = k.element->value;
        k.drag ({ 60, 60 }, { 60, 40 }); // upwards
        const double afterUpwards = k.element->value;

        if (version == 3)
        {
            EXPECT_EQ (knob.getDirection(), TouchSliderTypes::horizontal);
            EXPECT_NEAR (afterSideways, 6.0, 1e-9);
            EXPECT_NEAR (afterUpwards, 6.0, 1e-9);
        }
        else
        {
            EXPECT_EQ (knob.getDirection(), TouchSliderTypes::vertical);
            EXPECT_NEAR (afterSideways, 4.0, 1e-9);
            EXPECT_NEAR (afterUpwards, 6.0, 1e-9);
        }
    }
}

TEST (TouchConnectableKnob, AFilmStripThatWasNeverPreloadedKeepsTheRing)
{
    auto d = knobData (KnobType::filmStrip);
    d.filmStrip = "missing.png";
    BoundKnob k (d);
    auto& knob = k.build().getKnob();
    EXPECT_NE (dynamic_cast<TouchKnobRingValuePainter*> (knob.getPainter()), nullptr);
    knob.setSize (60, 60);
    juce::Image image (juce::Image::ARGB, 60, 60, true);
    juce::Graphics g (image);
    // Painting must work with the fallback too, not just the choice of painter.
    EXPECT_NO_THROW (knob.paintEntireComponent (g, false));
}

TEST (TouchConnectableKnob, OnlyGenericLegacyShowsItsValueLabel)
{
    // Includes the unknown type, which falls back to the ring like the generic ones but shows no
    // label.
    for (auto type : { KnobType::unknownKnob, KnobType::genericLegacy, KnobType::genericNoLabel, KnobType::rotatingImage })
    {
        BoundKnob k (knobData (type));
        auto& knob = k.build().getKnob();
        const bool legacy = type == KnobType::genericLegacy;
        EXPECT_EQ (knob.getValueLabel().isVisible(), legacy) << (int) type;
        if (legacy)
        {
            EXPECT_EQ (knob.getValueLabel().getText(), "4.000 u");
        }
        if (type == KnobType::rotatingImage)
            EXPECT_NE (dynamic_cast<TouchKnobRotatingImagePainter*> (knob.getPainter()), nullptr);
        else
            EXPECT_NE (dynamic_cast<TouchKnobRingValuePainter*> (knob.getPainter()), nullptr);
    }
}

TEST (TouchConnectableKnob, AValueSliderDrawsNoRingAndItsCaptionFollowsTheKnobsElement)
{
    BoundKnob k (knobData (KnobType::valueSlider, "Resonance")); // not the default handle name
    auto& widget = k.build();
    EXPECT_NE (dynamic_cast<TouchSliderNullPainter*> (widget.getKnob().getPainter()), nullptr);

    auto* caption = dynamic_cast<TouchConnectableLabel*> (widget.getCaption());
    ASSERT_NE (caption, nullptr);
    EXPECT_EQ (caption->getLabel().getText(), "4.000 u");
    EXPECT_EQ (caption->getBounds(), widget.getLocalBounds()); // over the knob, wherever the knob is
    // Changes the element, not the knob, to show that the caption follows the element named in the
    // data.
    k.element->changeValue (7.5);
    EXPECT_EQ (caption->getLabel().getText(), "7.500 u");
}

TEST (TouchConnectableKnob, TakesStepsAndRangeAndAShrinkingRangePullsTheValueWithoutWritingBack)
{
    BoundKnob k (knobData (KnobType::genericLegacy));
    auto& knob = k.build().getKnob();
    EXPECT_EQ (knob.getStep(), 1.0);
    EXPECT_EQ (knob.getFineStep(), 0.1);
    EXPECT_EQ (knob.getMaximum(), 10.0);
    EXPECT_DOUBLE_EQ (knob.value.get(), 4.0);
    EXPECT_FALSE (knob.isOverlayEnabled());

    // The value 4 lies above the new maximum and is pulled to 3 in the knob. The element's log
    // must stay empty: a correction caused by the range is not an edit.
    k.element->changeRange ({ 0.0, 3.0 });
    EXPECT_DOUBLE_EQ (knob.value.get(), 3.0);
    EXPECT_TRUE (k.element->calls.empty());

    k.drag ({ 60, 60 }, { 60, 60 - 10 }); // a tenth of the 100-pixel knob: +0.3, bracketed
    // Only the first and last calls are checked, so the number of writes between them is left
    // open.
    EXPECT_EQ (k.element->calls.front(), "gesture on");
    EXPECT_EQ (k.element->calls.back(), "gesture off");
}

TEST (TouchConnectableKnob, AnUnresolvedHandleLeavesTheKnobAtZeroOverZeroToOne)
{
    BoundKnob k (knobData (KnobType::genericLegacy));
    // Changed after the element was registered as "Cutoff", so build() finds no element under the
    // new name and the knob keeps its defaults.
    k.data.handleName = "Nothing";
    auto& knob = k.build().getKnob();
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.value.get(), 0.0);
    k.drag ({ 60, 60 }, { 60, 40 });
    EXPECT_GT (knob.value.get(), 0.0); // edits stay in the knob
    // The element still exists in the model, and its empty log proves the drag did not reach it.
    EXPECT_TRUE (k.element->calls.empty());
}
