/*
 * Checks that a style index, a style name, a text style or a set of JUCE style flags leads to the
 * right embedded typeface at the right height. The two name tables are indexed by the style number
 * itself, so their row order is part of what is tested. Most tests go through expectFace, which
 * compares family, style and height of the returned font.
 */
#include "touch/Fonts.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct FaceName
{
    const char* family;
    const char* style;
};

// Typeface family and style names as the embedded files carry them.
const FaceName robotoNames[] = { { "Roboto", "Black" },   { "Roboto", "Bold" },       { "Roboto", "Bold Italic" },
                                 { "Roboto", "Italic" },  { "Roboto", "Light" },      { "Roboto", "Light Italic" },
                                 { "Roboto", "Regular" }, { "Roboto", "Medium" },     { "Roboto", "Medium Italic" },
                                 { "Roboto", "Thin" },    { "Roboto", "Thin Italic" } };

// Rows must stay in style index order. The families part at some indices: 7 is Medium in Roboto
// but SemiBold here, and 9 is Thin there but ExtraLight here.
const FaceName titilliumNames[] = { { "Titillium Web", "Black" },
                                    { "Titillium Web", "Bold" },
                                    { "Titillium Web", "Bold Italic" },
                                    { "Titillium Web", "Italic" },
                                    { "Titillium Web", "Light" },
                                    { "Titillium Web", "Light Italic" },
                                    { "Titillium Web", "Regular" },
                                    { "Titillium Web", "SemiBold" },
                                    { "Titillium Web", "SemiBold Italic" },
                                    { "Titillium Web", "ExtraLight" },
                                    { "Titillium Web", "ExtraLight Italic" } };

// A null typeface ends only this helper, not the calling test, so a loop still goes on to its next
// style.
void expectFace (const juce::Font& font, const FaceName& name, float height)
{
    auto typeface = font.getTypefacePtr();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), name.family);
    EXPECT_EQ (typeface->getStyle(), name.style);
    EXPECT_FLOAT_EQ (font.getHeight(), height);
}
} // namespace

TEST (Fonts, EveryStyleIndexHasItsEmbeddedFace)
{
    for (int style = 0; style < Fonts::numStyles; ++style)
    {
        SCOPED_TRACE (style);
        expectFace (Fonts::getRobotoFont (style, 12.0f), robotoNames[style], 12.0f);
        expectFace (Fonts::getTitilliumFont (style, 20.0f), titilliumNames[style], 20.0f);
    }
}

TEST (Fonts, OutOfRangeStylesGiveTheRegularFace)
{
    // 11 is the first index past the eleven rows. The expected row is therefore a fixed one, since
    // robotoNames[style] would read outside the table.
    for (int style : { 11, -1, 1000 })
    {
        SCOPED_TRACE (style);
        expectFace (Fonts::getRobotoFont (style, 12.0f), robotoNames[Fonts::regular], 12.0f);
        expectFace (Fonts::getTitilliumFont (style, 12.0f), titilliumNames[Fonts::regular], 12.0f);
    }
}

TEST (Fonts, StyleIndexOfNames)
{
    struct Case
    {
        const char* name;
        int index;
    };
    // Names match exactly, with case and without spaces; the rest fall back to 6, regular.
    // "Medium" does too, although Roboto has a Medium face at index 7.
    const Case cases[] = { { "Black", 0 },       { "Bold", 1 },        { "BoldItalic", 2 }, { "Italic", 3 },   { "Light", 4 },
                           { "LightItalic", 5 }, { "Regular", 6 },     { "Medium", 6 },     { "SemiBold", 7 }, { "SemiBoldItalic", 8 },
                           { "Thin", 9 },        { "ThinItalic", 10 }, { "bold", 6 },       { "", 6 },         { "Bold Italic", 6 } };
    for (const auto& c : cases)
        EXPECT_EQ (Fonts::getStyleIndex (c.name), c.index) << c.name;
}

TEST (Fonts, TextStyleNameChoosesTheFamily)
{
    expectFace (Fonts::getFont ({ "Roboto", Fonts::bold, 14.0f }), robotoNames[Fonts::bold], 14.0f);
    // The family match is case-sensitive: "roboto" gets Titillium Web, as does an unknown family
    // such as "Arial".
    expectFace (Fonts::getFont ({ "roboto", Fonts::bold, 14.0f }), titilliumNames[Fonts::bold], 14.0f);
    expectFace (Fonts::getFont ({ "", 9, 8.0f }), titilliumNames[9], 8.0f);
    expectFace (Fonts::getFont ({ "Arial", 42, 8.0f }), titilliumNames[Fonts::regular], 8.0f);
}

TEST (Fonts, StyleFlagsPickARobotoFaceHalfAPixelSmaller)
{
    struct Case
    {
        int flags;
        int style;
    };
    // JUCE's flags are bold 1, italic 2 and underlined 4. Bold with italic, 3, gives style 2, but
    // any value with the underline bit gives regular: 5 yields 6, not bold.
    const Case cases[] = { { 0, 6 }, { 1, 1 }, { 2, 3 }, { 3, 2 }, { 4, 6 }, { 5, 6 }, { 7, 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags);
        expectFace (Fonts::getRobotoFontForStyleFlags (c.flags, 13.0f), robotoNames[c.style], 12.5f);
    }
}

TEST (Fonts, EmbeddedFacesDrawGlyphs)
{
    juce::Image image (juce::Image::ARGB, 60, 30, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (Fonts::getTitilliumFont (Fonts::regular, 24.0f));
        g.drawText ("Hg", 0, 0, 60, 30, juce::Justification::centred, false);
    }

    // Counts pixels more than half opaque. The image starts transparent, so only drawn glyphs can
    // raise the count.
    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lit += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    EXPECT_GT (lit, 40);
}

TEST (Fonts, SansSerifStandInIsLiberationSans)
{
    EXPECT_EQ (Fonts::getSansSerifStandIn (false, false)->getName(), "Liberation Sans");
    EXPECT_EQ (Fonts::getSansSerifStandIn (true, false)->getStyle(), "Bold");
    EXPECT_EQ (Fonts::getSansSerifStandIn (false, true)->getStyle(), "Italic");
    EXPECT_EQ (Fonts::getSansSerifStandIn (true, true)->getStyle(), "Bold Italic");
}
