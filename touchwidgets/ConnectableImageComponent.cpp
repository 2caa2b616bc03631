/*
 * Draws page pictures from film strips, either one fixed frame or the frame an element selects.
 * The page widget picks one of two child components once, at construction, and gives it a pointer
 * to its showing property. The still picture uses that property to request its frame when the page
 * appears and to let it go when the page hides. The element-driven one turns the element's value
 * into a frame index and leaves the drawing to its base class.
 */
#include "touchwidgets/ConnectableImageComponent.h"

#include "datamodel/IndexAccessors.h"
#include "touch/PreloadedAssets.h"
#include "touch/TouchPalette.h"
#include "touchwidgets/FilmStripWidgets.h"

namespace
{
// A still picture at its own size over a rounded background; it takes no clicks.
class StillImage : public juce::Component, public TypedSignalListener<void>
{
public:
    // The showing property is borrowed, not owned, and must outlive this object, as the destructor
    // still reads it.
    StillImage (std::shared_ptr<FilmStripPainter::SharedInterface> strip, juce::Colour c, OwnerShowingProperty* s)
        : showing (s), painter (std::move (strip)), colour (c)
    {
        setInterceptsMouseClicks (false, false);
        showing->connect (static_cast<Trackable*> (this), [this] (const bool& v) { onShowingChanged (v); });
        // The connection reports only later changes, so a page that already shows has to be
        // handled here.
        if (showing->get())
            onShowingChanged (true);
    }

    ~StillImage() override
    {
        if (showing->get())
            onShowingChanged (false);
    }

    void paint (juce::Graphics& g) override
    {
        if (! colour.isTransparent())
        {
            g.setColour (colour);
            g.fillRoundedRectangle (getLocalBounds().toFloat(), TouchPalette::cornerRadius);
        }
        // Frame 0 is drawn at the top left at its own size, while the background above fills the
        // whole component.
        painter.paint (g, { 0, 0, painter.getFrameWidth(), painter.getFrameHeight() }, 0);
    }

private:
    void onShowingChanged (bool isShowing)
    {
        // The painter's frame is kept for as long as heldFrame holds the returned pointer;
        // resetting it gives up this component's share.
        if (isShowing)
            heldFrame = painter.requestFrame (0);
        else
            heldFrame.reset();
    }

    OwnerShowingProperty* showing;
    FilmStripPainter painter;
    juce::Colour colour;
    std::shared_ptr<void> heldFrame;
};

// A film-strip frame chosen by the element: its range in equal steps, one per frame.
class ElementFilmStripImage : public FilmStripImage, public ElementListener
{
public:
    // The strip is copied to the base, not moved, because its frame count is read again for the
    // accessor. A strip that reports no frames still gets one position.
    ElementFilmStripImage (std::shared_ptr<NumericDataModelElement> element, std::shared_ptr<FilmStripPainter::SharedInterface> strip,
                           juce::Colour c, OwnerShowingProperty* s)
        : FilmStripImage (strip, c, s),
          accessor ((size_t) juce::jmax (1, getFilmStripFrameCount (strip)), std::move (element), static_cast<ElementListener*> (this))
    {
        updateFrame();
    }

    void valueChanged (Element) override { updateFrame(); }

private:
    // An invalid element shows frame 0, and a negative index is raised to 0 before it becomes
    // unsigned.
    void updateFrame() { setFrameIndex (accessor.isValid() ? (unsigned) juce::jmax (0, accessor.getIndex()) : 0u); }

    DataModelElementAlternativeIndexAccessor accessor;
};
} // namespace

ConnectableImageComponent::ConnectableImageComponent (const BoundsData& bounds, const Data& data, PreloadedAssets& assets,
                                                      ComponentHandles& handles)
    : ConnectableComponent (data.name, handles, bounds)
{
    auto strip = assets.getFilmStrip (data.image);
    // Only a film strip looks up the element; a still picture ignores the handle name.
    if (data.imageType == DefinitionNames::ImageType::filmStrip)
        image = std::make_unique<ElementFilmStripImage> (handles.getElement (data.handleName), std::move (strip), data.colour, &showing);
    else
        image = std::make_unique<StillImage> (std::move (strip), data.colour, &showing);

    addAndMakeVisible (*image);
}

// The picture goes first, while the showing property it points to is still alive in the base
// class.
ConnectableImageComponent::~ConnectableImageComponent() { image.reset(); }

void ConnectableImageComponent::resized() { image->setBounds (getLocalBounds()); }
