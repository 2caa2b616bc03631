#include "touch/Fonts.h"

#include "touch/SingletonDeletedAtShutdown.h"

#include <array>
#include <memory>

namespace EmbeddedData
{
// Declares an array together with its length under the same name plus Size; ORRINVALE_FACE below
// relies on that pairing.
#define ORRINVALE_DECLARE_FACE(name)   \
    extern const unsigned char name[]; \
    extern const std::size_t name##Size;

// Macro rows without semicolons, which the formatter cannot lay out stably.
// clang-format off
ORRINVALE_DECLARE_FACE (roboto0) ORRINVALE_DECLARE_FACE (roboto1) ORRINVALE_DECLARE_FACE (roboto2)
ORRINVALE_DECLARE_FACE (roboto3) ORRINVALE_DECLARE_FACE (roboto4) ORRINVALE_DECLARE_FACE (roboto5)
ORRINVALE_DECLARE_FACE (roboto6) ORRINVALE_DECLARE_FACE (roboto7) ORRINVALE_DECLARE_FACE (roboto8)
ORRINVALE_DECLARE_FACE (roboto9) ORRINVALE_DECLARE_FACE (roboto10)
ORRINVALE_DECLARE_FACE (titillium0) ORRINVALE_DECLARE_FACE (titillium1) ORRINVALE_DECLARE_FACE (titillium2)
ORRINVALE_DECLARE_FACE (titillium3) ORRINVALE_DECLARE_FACE (titillium4) ORRINVALE_DECLARE_FACE (titillium5)
ORRINVALE_DECLARE_FACE (titillium6) ORRINVALE_DECLARE_FACE (titillium7) ORRINVALE_DECLARE_FACE (titillium8)
ORRINVALE_DECLARE_FACE (titillium9) ORRINVALE_DECLARE_FACE (titillium10)
ORRINVALE_DECLARE_FACE (liberationSansRegular) ORRINVALE_DECLARE_FACE (liberationSansBold)
ORRINVALE_DECLARE_FACE (liberationSansItalic) ORRINVALE_DECLARE_FACE (liberationSansBoldItalic)
#undef ORRINVALE_DECLARE_FACE
// clang-format on
} // namespace EmbeddedData

namespace Fonts
{
namespace
{
struct Face
{
    // Points straight at the embedded array, which lasts as long as the program, so copying a Face
    // or a whole table copies no font data.
    const void* data;
    size_t size;
};

#define ORRINVALE_FACE(name) \
    Face { EmbeddedData::name, EmbeddedData::name##Size }

using FaceTable = std::array<Face, numStyles>;

const FaceTable& robotoFaces()
{
    // The position is the style index: entry 6 has to be the regular face, because Cache::get
    // indexes the table with the style as it stands.
    static const FaceTable faces { ORRINVALE_FACE (roboto0), ORRINVALE_FACE (roboto1), ORRINVALE_FACE (roboto2), ORRINVALE_FACE (roboto3),
                                   ORRINVALE_FACE (roboto4), ORRINVALE_FACE (roboto5), ORRINVALE_FACE (roboto6), ORRINVALE_FACE (roboto7),
                                   ORRINVALE_FACE (roboto8), ORRINVALE_FACE (roboto9), ORRINVALE_FACE (roboto10) };
    return faces;
}

const FaceTable& titilliumFaces()
{
    static const FaceTable faces { ORRINVALE_FACE (titillium0), ORRINVALE_FACE (titillium1), ORRINVALE_FACE (titillium2),
                                   ORRINVALE_FACE (titillium3), ORRINVALE_FACE (titillium4), ORRINVALE_FACE (titillium5),
                                   ORRINVALE_FACE (titillium6), ORRINVALE_FACE (titillium7), ORRINVALE_FACE (titillium8),
                                   ORRINVALE_FACE (titillium9), ORRINVALE_FACE (titillium10) };
    return faces;
}

// Regular, bold, italic, bold italic.
const std::array<Face, 4>& sansSerifFaces()
{
    static const std::array<Face, 4> faces { ORRINVALE_FACE (liberationSansRegular), ORRINVALE_FACE (liberationSansBold),
                                             ORRINVALE_FACE (liberationSansItalic), ORRINVALE_FACE (liberationSansBoldItalic) };
    return faces;
}
#undef ORRINVALE_FACE

// One family: its faces, and each face's font once it has been asked for.
struct Cache
{
    explicit Cache (const FaceTable& faceTable) : faces (faceTable) {}

    // Makes the font for a style on the first request and returns the same object afterwards. The
    // reference stays good only while the cache exists, so the callers here copy from it at once.
    const juce::Font& get (int style)
    {
        // Has to come before the indexing below: a style of -1 or 11 would otherwise reach outside
        // both arrays.
        if (style < 0 || style >= numStyles)
            style = regular;

        auto& font = fonts[(size_t) style];
        if (font == nullptr)
        {
            const auto& face = faces[(size_t) style];
            font = std::make_unique<juce::Font> (juce::Typeface::createSystemTypefaceFor (face.data, face.size));
        }

        return *font;
    }

    // A null entry means that the face has not been asked for yet, so unused faces cost no
    // typeface.
    std::array<std::unique_ptr<juce::Font>, numStyles> fonts;
    FaceTable faces;
};

// Indexed like sansSerifFaces(); a null entry has not been made yet.
struct SansSerifCache
{
    std::array<juce::Typeface::Ptr, 4> typefaces;
};

TrackingPointer<SingletonDeletedAtShutdown<Cache>>& robotoCache()
{
    // Static, so that all callers in the process share one cache.
    static TrackingPointer<SingletonDeletedAtShutdown<Cache>> pointer;
    return pointer;
}

TrackingPointer<SingletonDeletedAtShutdown<Cache>>& titilliumCache()
{
    static TrackingPointer<SingletonDeletedAtShutdown<Cache>> pointer;
    return pointer;
}
} // namespace

juce::Font getRobotoFont (int style, float height)
{
    // withHeight returns a changed copy, so the cached font keeps its own height and one typeface
    // serves all sizes.
    return getOrCreateSingleton (robotoCache(), robotoFaces()).get (style).withHeight (height);
}

juce::Font getTitilliumFont (int style, float height)
{
    return getOrCreateSingleton (titilliumCache(), titilliumFaces()).get (style).withHeight (height);
}

juce::Font getFont (const Description& description)
{
    if (description.name == "Roboto")
        return getRobotoFont (description.style, description.height);

    return getTitilliumFont (description.style, description.height);
}

int getStyleIndex (const juce::String& styleName)
{
    // In the order of the Style values, since the loop returns the position as the style:
    // "SemiBold" gives 7, which is medium.
    static const char* const names[] = { "Black",   "Bold",     "BoldItalic",     "Italic", "Light",     "LightItalic",
                                         "Regular", "SemiBold", "SemiBoldItalic", "Thin",   "ThinItalic" };
    // The name "Medium" gives regular (6), not the enum's medium (7), which is reached by
    // "SemiBold".
    if (styleName == "Medium")
        return regular;

    for (int i = 0; i < numStyles; ++i)
        if (styleName == names[i])
            return i;

    return regular;
}

juce::Font getRobotoFontForStyleFlags (int juceStyleFlags, float height)
{
    int style = regular;
    // Whole values are compared, not single bits, so bold with underline matches none of the cases
    // and stays regular. Flags 3 at height 15 give the bold italic face at 14.5.
    if (juceStyleFlags == juce::Font::bold)
        style = bold;
    else if (juceStyleFlags == juce::Font::italic)
        style = italic;
    else if (juceStyleFlags == (juce::Font::bold | juce::Font::italic))
        style = boldItalic;

    return getRobotoFont (style, height - 0.5f);
}

juce::Typeface::Ptr getSansSerifStandIn (bool isBold, bool isItalic)
{
    static TrackingPointer<SingletonDeletedAtShutdown<SansSerifCache>> pointer;
    auto& cache = getOrCreateSingleton (pointer);
    // Bold counts 1 and italic 2, which matches the order of sansSerifFaces(): italic alone gives
    // 2, both give 3.
    const auto index = (size_t) ((isBold ? 1 : 0) + (isItalic ? 2 : 0));
    auto& typeface = cache.typefaces[index];
    if (typeface == nullptr)
    {
        const auto& face = sansSerifFaces()[index];
        typeface = juce::Typeface::createSystemTypefaceFor (face.data, face.size);
    }

    return typeface;
}

// Looks at the pointer only, so asking does not create the cache.
bool hasRobotoCache() { return robotoCache().get() != nullptr; }
} // namespace Fonts
