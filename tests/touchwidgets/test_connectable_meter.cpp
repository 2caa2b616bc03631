/*
 * Follows a meter from element value to level, from level to bar or marker rectangle, and from
 * there to repaint requests and pixels. The rectangle functions are static and are checked with
 * plain numbers. Repaint requests are caught by a subclass, and they depend on what was last
 * painted, so those tests paint once before the change they examine. The final test draws real
 * images to check the layers against each other.
 */
#include "touchwidgets/ConnectableMeter.h"

#include "touch/PreloadedAssets.h"
#include "touch/SliderTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using Direction = ConnectableMeter::Direction;

// Notes each requested area and then passes it on, so the meter behaves as it would without the
// recording.
class RecordingMeter : public ConnectableMeter
{
public:
    using ConnectableMeter::ConnectableMeter;
    std::vector<juce::Rectangle<int>> repaints;

protected:
    void repaintArea (juce::Rectangle<int> area) override
    {
        repaints.push_back (area);
        ConnectableMeter::repaintArea (area);
    }
};

// At the default height of 100 one row stands for a level of 0.01, which keeps the expected
// rectangles easy to work out. The element names have to be the ones the meter's handles look for.
struct MeterFixture
{
    explicit MeterFixture (Direction d, bool invert = false, int width = 20, int height = 100)
    {
        data.direction = d;
        data.invert = invert;
        data.peakHoldColour = juce::Colours::red;
        peak = model.add ("Peak");
        rms = model.add ("RMS");
        hold = model.add ("PeakHold");
        handles = handlesFor (data, model);
        meter = std::make_unique<RecordingMeter> (BoundsData(), data, assets, handles);
        meter->setSize (width, height);
    }

    // Makes the current levels the painted ones, against which the next change is compared, and
    // then clears the record so that a test sees just the requests made afterwards.
    void paint()
    {
        juce::Image image (juce::Image::ARGB, meter->getWidth(), meter->getHeight(), true);
        juce::Graphics g (image);
        meter->paint (g);
        meter->repaints.clear();
    }

    ConnectableMeter::Data data;
    BoundDataModel model;
    std::shared_ptr<BoundElement> peak, rms, hold;
    PreloadedAssets assets { nullptr };
    ComponentHandles handles;
    std::unique_ptr<RecordingMeter> meter;
};
} // namespace

TEST (ConnectableMeter, UpBarRevealsRowsFromTheBottomAndRepaintsOnlyTheStrip)
{
    MeterFixture f (Direction::up);
    f.peak->displayRange = { -60.0, 0.0 };
    // (-45 + 60) / 60 = 0.25.
    f.peak->changeValue (-45.0); // 0.25 of the display range
    EXPECT_DOUBLE_EQ (f.meter->getPeakLevel(), 0.25);
    EXPECT_EQ (ConnectableMeter::barArea (Direction::up, { 0, 0, 20, 100 }, 0.25), juce::Rectangle<int> (0, 75, 20, 25));
    f.paint();

    f.peak->changeValue (-15.0); // 0.75
    // The top of the bar moves from row 75 to row 25, so the 50 rows between them change; the rows
    // already showing the bar are left alone.
    EXPECT_EQ (f.meter->repaints, std::vector<juce::Rectangle<int>> ({ { 0, 25, 20, 50 } }));

    f.meter->repaints.clear();
    f.rms->changeName ("renamed"); // names repaint nothing
    EXPECT_TRUE (f.meter->repaints.empty());
}

TEST (ConnectableMeter, ChangesBeforeAPaintCompareWithWhatWasPainted)
{
    MeterFixture f (Direction::up);
    f.peak->changeValue (0.5);
    f.paint();
    f.peak->changeValue (0.6);
    f.peak->changeValue (0.3);
    ASSERT_EQ (f.meter->repaints.size(), 2u);
    EXPECT_EQ (f.meter->repaints[0], juce::Rectangle<int> (0, 40, 20, 10));
    // The painted bar starts at row 50 and a level of 0.3 starts at row 70, which gives rows 50 to
    // 69. Rows 40 to 49 were already requested by the step to 0.6, so comparing with that level is
    // not needed.
    EXPECT_EQ (f.meter->repaints[1], juce::Rectangle<int> (0, 50, 20, 20));
}

TEST (ConnectableMeter, BarAreasForEachDirection)
{
    // Width and height differ so that a mix-up of the axes shows.
    const juce::Rectangle<int> b (0, 0, 200, 100);
    struct Case
    {
        Direction d;
        double level;
        juce::Rectangle<int> expected;
    };
    // Up and left grow from the far edge, so left at 0.25 starts at 200 - 50 = 150. A level of 0
    // gives an empty strip on the edge where the bar begins, and the direction value 7 gives the
    // whole area.
    const Case cases[] = { { Direction::up, 0.0, { 0, 100, 200, 0 } },    { Direction::up, 1.0, b },
                           { Direction::down, 0.3, { 0, 0, 200, 30 } },   { Direction::left, 0.25, { 150, 0, 50, 100 } },
                           { Direction::right, 0.25, { 0, 0, 50, 100 } }, { (Direction) 7, 0.25, b } };
    for (const auto& c : cases)
        EXPECT_EQ (ConnectableMeter::barArea (c.d, b, c.level), c.expected) << (int) c.d << " " << c.level;
}

TEST (ConnectableMeter, MarkerIsCentredOnTheLevel)
{
    // 0.5 x 200 = 100, less half the marker's size of 10, gives 95.
    EXPECT_EQ (ConnectableMeter::markerArea (Direction::right, 200, 30, 10, 0.5), juce::Rectangle<int> (95, 0, 10, 30));
    // Upwards the level counts from the bottom: 100 - 25 = 75, less 5, gives 70.
    EXPECT_EQ (ConnectableMeter::markerArea (Direction::up, 20, 100, 10, 0.25), juce::Rectangle<int> (0, 70, 20, 10));
    // Centring holds at the ends too, so half the marker reaches past the meter: rows 95 to 104 of
    // 100.
    EXPECT_EQ (ConnectableMeter::markerArea (Direction::down, 20, 100, 10, 1.0), juce::Rectangle<int> (0, 95, 20, 10));
    EXPECT_EQ (ConnectableMeter::markerArea (Direction::left, 200, 30, 4, 0.0), juce::Rectangle<int> (198, 0, 4, 30));
    // A negative size counts as 0, which leaves an empty marker exactly on the level.
    EXPECT_EQ (ConnectableMeter::markerArea (Direction::right, 200, 30, -5, 0.5), juce::Rectangle<int> (100, 0, 0, 30));
    // Here an unknown direction gives nothing, whereas barArea answers with the whole area.
    EXPECT_TRUE (ConnectableMeter::markerArea ((Direction) 9, 200, 30, 10, 0.5).isEmpty());
}

TEST (ConnectableMeter, LevelsPinAtTheEndsAndInvalidOrEmptyRangesSitAtTheBottom)
{
    MeterFixture f (Direction::up, true);
    f.peak->changeValue (0.0); // inverted: the range start fills the meter
    EXPECT_DOUBLE_EQ (f.meter->getPeakLevel(), 1.0);
    // Above the range the proportion is held at 1, which inverts to 0.
    f.peak->changeValue (5.0);
    EXPECT_DOUBLE_EQ (f.meter->getPeakLevel(), 0.0);

    f.rms->changeValidity (false);
    // An invalid element counts as proportion 0 and the inversion comes after that, so an inverted
    // meter shows it full.
    EXPECT_DOUBLE_EQ (f.meter->getRmsLevel(), 1.0);

    // Start and end are equal, so there is no width to divide by; the proportion is taken as 0,
    // again before the inversion.
    f.hold->displayRange = { 0.5, 0.5 };
    f.hold->changeValue (0.5);
    EXPECT_DOUBLE_EQ (f.meter->getPeakHoldLevel(), 1.0);

    MeterFixture plain (Direction::up);
    plain.peak->changeValue (-3.0);
    EXPECT_DOUBLE_EQ (plain.meter->getPeakLevel(), 0.0);
    plain.peak->displayRange = { 1.0, 1.0 };
    plain.peak->changeValue (1.0);
    EXPECT_DOUBLE_EQ (plain.meter->getPeakLevel(), 0.0);
    plain.rms->changeValidity (false);
    EXPECT_DOUBLE_EQ (plain.meter->getRmsLevel(), 0.0);
}

TEST (ConnectableMeter, PaintDrawsThePeakImageOnlyInsideItsBarAndTheMarker)
{
    // A name of its own: test processes run side by side, and a name merely free when asked
    // can be taken, and deleted, by another one meanwhile.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("meterImages-" + juce::Uuid().toString());
    folder.createDirectory();
    // Each layer has its own colour, with red for the marker, so a single pixel tells which one is
    // on top.
    for (const auto& [name, colour] : { std::pair ("inactive.png", juce::Colours::black), std::pair ("peak.png", juce::Colours::green) })
    {
        juce::Image image (juce::Image::ARGB, 20, 100, true);
        juce::Graphics (image).fillAll (colour);
        // The stream is closed at the end of each pass, so the file is complete before
        // preloadAssets reads it.
        juce::FileOutputStream out (folder.getChildFile (name));
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    ConnectableMeter::Data data;
    data.inactiveImage = "inactive.png";
    data.peakImage = "peak.png";
    data.peakHoldSize = 2;
    data.peakHoldColour = juce::Colours::red;
    BoundDataModel model;
    auto peak = model.add ("Peak");
    peak->value = 0.5;
    auto hold = model.add ("PeakHold");
    hold->value = 0.9;
    PreloadedAssets assets (std::make_shared<AssetsCacheNonCaching>());
    data.preloadAssets (assets, folder);
    auto handles = handlesFor (data, model);
    ConnectableMeter meter (BoundsData(), data, assets, handles);
    meter.setSize (20, 100);

    juce::Image out (juce::Image::ARGB, 20, 100, true);
    {
        // The inner scope ends the Graphics before the pixels are read, so the drawing is finished
        // by then.
        juce::Graphics g (out);
        meter.paint (g);
    }
    // A level of 0.5 puts the top of the bar at row 50, so rows 49 and 50 lie on either side of
    // its edge.
    EXPECT_EQ (out.getPixelAt (5, 49), juce::Colours::black);
    EXPECT_EQ (out.getPixelAt (5, 50), juce::Colours::green);
    EXPECT_EQ (out.getPixelAt (5, 99), juce::Colours::green);
    // 100 x (1 - 0.9) truncates to 9: the marker covers rows 8 and 9.
    EXPECT_EQ (out.getPixelAt (5, 8), juce::Colours::red);
    EXPECT_EQ (out.getPixelAt (5, 9), juce::Colours::red);
    EXPECT_EQ (out.getPixelAt (5, 10), juce::Colours::black);
    folder.deleteRecursively();
}
