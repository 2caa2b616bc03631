/*
 * Ties a page's widgets to their data elements and to the page's layout. The elements are looked
 * up once, and a listener on them calls back into the component when a name or validity changes,
 * which works out visibility and focus acceptance again. A change of visibility in turn updates
 * the focus acceptance and the showing state. Bounds are applied again when the parent changes or
 * is resized.
 */
#include "touch/ConnectableComponent.h"

ComponentHandles::ComponentHandles (const ComponentDataBase& data, const BoundsData& boundsData, NumericDataModel<juce::String>& dataModel,
                                    HandleRemapping remapping)
{
    for (auto& name : data.getHandleNames())
    {
        auto element = dataModel.getElement (remapping.remap (name));
        // Keyed by the name before remapping, so getElement takes the record's own names. A name
        // listed twice has one entry here but two in handleElements.
        elementsByName[name] = element;
        handleElements.push_back (std::move (element));
    }

    for (auto& name : boundsData.additionalInvalidatingHandles)
        additionalInvalidatingElements.push_back (dataModel.getElement (remapping.remap (name)));
}

ComponentHandles::ElementPtr ComponentHandles::getElement (const juce::String& handleName) const
{
    auto found = elementsByName.find (handleName);
    return found != elementsByName.end() ? found->second : nullptr;
}

//==============================================================================
ConnectableComponent::InvalidHandleListener::InvalidHandleListener (ConnectableComponent& o, const ComponentHandles& componentHandles,
                                                                    BoundsData::WhenDataModelInvalid mode)
    : owner (o), hideOnInvalidName (mode == BoundsData::WhenDataModelInvalid::hideOnInvalidName)
{
    // In show mode the main handles are not watched, the list stays empty, and only the additional
    // elements can hide the component.
    if (mode != BoundsData::WhenDataModelInvalid::show)
    {
        handles.reserve (componentHandles.handleElements.size());
        for (auto& e : componentHandles.handleElements)
            handles.emplace_back (e, this);
    }

    additionalHandles.reserve (componentHandles.additionalInvalidatingElements.size());
    for (auto& e : componentHandles.additionalInvalidatingElements)
        additionalHandles.emplace_back (e, this);
}

bool ConnectableComponent::InvalidHandleListener::handlesAreValid() const
{
    for (auto& h : additionalHandles)
        if (! h.isValid())
            return false;

    // With no handles to judge by, the component must not be hidden by the loop below, which would
    // return false.
    if (handles.empty())
        return true;

    // One good handle is enough: with A invalid and B valid the result is true, but under
    // hideOnInvalidName it is false if B's name is empty.
    for (auto& h : handles)
        if (h.isValid() && ! (hideOnInvalidName && h.getName().isEmpty()))
            return true;

    return false;
}

bool ConnectableComponent::InvalidHandleListener::hasSettableHandle() const
{
    for (auto& h : handles)
        if (h.isValid() && h.isSettable())
            return true;
    return false;
}

void ConnectableComponent::InvalidHandleListener::nameChanged (Element) { owner.updateVisibility(); }

void ConnectableComponent::InvalidHandleListener::validityChanged (Element)
{
    owner.updateVisibility();
    // Needed even when visibility stays the same: if the only settable handle turns invalid while
    // a read-only one stays valid, the component remains visible but can no longer take the focus.
    owner.updateFocusAcceptance();
}

//==============================================================================
void ConnectableComponent::FocusGrabberMouseListener::mouseEnter (const juce::MouseEvent&) { owner.mouseOverSignal.emit (true); }
void ConnectableComponent::FocusGrabberMouseListener::mouseExit (const juce::MouseEvent&) { owner.mouseOverSignal.emit (false); }
void ConnectableComponent::FocusGrabberMouseListener::mouseDown (const juce::MouseEvent&) { owner.grabFocusSignal.emit(); }

//==============================================================================
ConnectableComponent::ConnectableComponent (juce::String name, ComponentHandles& handles, const BoundsData& boundsData)
    : juce::Component (name), acceptsHWFocus (boundsData.acceptsHWFocus), bounds (boundsData), focusGrabber (*this)
{
    setComponentID (name);

    // A singular transform has no inverse, so positions could not be mapped back into the
    // component; it is ignored.
    if (! bounds.transform.isIdentity() && ! bounds.transform.isSingularity())
        setTransform (bounds.transform);

    // No listener is made when nothing could hide the component; updateVisibility reads a null
    // listener as valid.
    if (! (bounds.showWhenDataModelInvalid == BoundsData::WhenDataModelInvalid::show && handles.additionalInvalidatingElements.empty()))
        invalidHandleListener = std::make_unique<InvalidHandleListener> (*this, handles, bounds.showWhenDataModelInvalid);

    connectTo (focussed, &ConnectableComponent::updateVisibility);
    connectTo (parentShowing, &ConnectableComponent::updateShowing);

    if (acceptsHWFocus == AcceptsFocus::yes)
        addMouseListener (&focusGrabber, true);

    // A JUCE component starts invisible, so this call may change nothing and trigger no
    // visibilityChanged. The focus acceptance is therefore worked out separately below.
    updateVisibility();
    updateFocusAcceptance();
}

ConnectableComponent::~ConnectableComponent()
{
    // The grabber is a member and dies before the juce::Component base, which must not keep a
    // pointer to it.
    removeMouseListener (&focusGrabber);
    invalidHandleListener.reset();
}

void ConnectableComponent::updateVisibility()
{
    bool wanted = true;
    if (bounds.whenVisible == BoundsData::WhenVisible::whenFocussed)
        wanted = focussed.get();
    else if (bounds.whenVisible == BoundsData::WhenVisible::whenNotFocussed)
        wanted = ! focussed.get();

    setVisible (wanted && (invalidHandleListener == nullptr || invalidHandleListener->handlesAreValid()));
}

void ConnectableComponent::updateFocusAcceptance()
{
    // False without a listener, and also in show mode, where the listener has no handles to find
    // settable.
    bool acceptable =
        invalidHandleListener != nullptr && invalidHandleListener->handlesAreValid() && invalidHandleListener->hasSettableHandle();
    focusAcceptance.set (isVisible() && acceptable ? acceptsHWFocus : AcceptsFocus::no);
}

void ConnectableComponent::updateShowing() { showing.set (parentShowing.get() && isVisible()); }

void ConnectableComponent::visibilityChanged()
{
    updateFocusAcceptance();
    updateShowing();
}

void ConnectableComponent::parentHierarchyChanged() { applyBounds(); }
void ConnectableComponent::parentSizeChanged() { applyBounds(); }

namespace
{
// Bounds come from page text. Coordinates are held to a range whose integer sizes cannot
// overflow; a value that is not a number counts as 0.
float limitCoordinate (float v)
{
    // This is 16777216, up to which a float holds whole numbers exactly. The widest span, from
    // -limit to limit, is 33554432 and fits an int easily. Infinity does not become the limit but
    // 0.
    constexpr float limit = 1 << 24;
    return std::isfinite (v) ? juce::jlimit (-limit, limit, v) : 0.0f;
}

juce::Rectangle<int> toPixelBounds (juce::Rectangle<float> r)
{
    const auto left = limitCoordinate (r.getX()), top = limitCoordinate (r.getY());
    // The far edge is limited, not the width, and is never left of the near edge, so a negative
    // width gives an empty rectangle. An x of 10.5 with width 20 has edges 10.5 and 30.5 and
    // becomes the pixels from 10 to 31.
    const auto right = juce::jmax (left, limitCoordinate (r.getX() + r.getWidth()));
    const auto bottom = juce::jmax (top, limitCoordinate (r.getY() + r.getHeight()));
    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).getSmallestIntegerContainer();
}
} // namespace

void ConnectableComponent::applyBounds()
{
    switch (bounds.boundsType)
    {
        case BoundsData::BoundsType::absolute: setBounds (toPixelBounds (bounds.bounds)); break;

        // Fractions of the parent's size, cut towards zero: 0.25 of a width of 401 gives 100.
        // Without a parent nothing is set until parentHierarchyChanged finds one.
        case BoundsData::BoundsType::proportional:
            if (auto* parent = getParentComponent())
            {
                auto w = (float) parent->getWidth();
                auto h = (float) parent->getHeight();
                setBounds ((int) limitCoordinate (w * bounds.bounds.getX()), (int) limitCoordinate (h * bounds.bounds.getY()),
                           (int) limitCoordinate (w * bounds.bounds.getWidth()), (int) limitCoordinate (h * bounds.bounds.getHeight()));
            }
            break;

        case BoundsData::BoundsType::relative: applyRelativeBounds(); break;
    }
}

// The expression comes from page text. One that names something the component cannot resolve
// leaves the component where it is: a layout callback must not fail.
void ConnectableComponent::applyRelativeBounds()
{
    try
    {
        juce::RelativeRectangle rectangle (bounds.relativeBounds);
        juce::RelativeCoordinatePositionerBase::ComponentScope scope (*this);
        // A trial run of the four edges. Nothing is applied until each has evaluated without an
        // error, so the component never gets half of a new rectangle.
        for (auto* coordinate : { &rectangle.left, &rectangle.top, &rectangle.right, &rectangle.bottom })
        {
            juce::String error;
            coordinate->getExpression().evaluate (scope, error);
            if (error.isNotEmpty())
                return;
        }
        // If an edge refers to other components, JUCE installs a positioner here that goes on
        // following them.
        rectangle.applyToComponent (*this);
    }
    catch (const std::exception&)
    {
    }
}
