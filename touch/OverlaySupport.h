#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct Menu;

// Shows and hides the pages that controls open over the editor (zoomed sliders, keypads).
class OverlaySupport
{
public:
    // The editor's page that overlays are shown over, in its own pixels.
    static constexpr int pageWidth = 1280;
    static constexpr int pageHeight = 800;

    // A box of the given size centred on the page (the centre's position less half the size).
    static juce::Rectangle<int> centredOnPage (int width, int height)
    {
        return { pageWidth / 2 - width / 2, pageHeight / 2 - height / 2, width, height };
    }

    virtual ~OverlaySupport() = default;
    virtual void showOverlay (juce::Component* content, juce::Rectangle<int> bounds, bool animate) = 0;
    virtual void hideOverlay (juce::Component* content, bool animate) = 0;
    virtual bool isOverlayShowing() = 0;
};

// Opens the menus of combo boxes and menu buttons.
class MenuLauncher
{
public:
    virtual ~MenuLauncher() = default;
    virtual void launchMenu (std::shared_ptr<Menu> menu) = 0;
    virtual void closeMenu() = 0;
};

class TouchOverlaySupport : public OverlaySupport, public MenuLauncher
{
};

// The support of pages that open nothing: a control asking it to show an overlay or a menu
// gets no page and keeps working on its own.
class NullOverlaySupport : public TouchOverlaySupport
{
public:
    void showOverlay (juce::Component*, juce::Rectangle<int>, bool) override {}
    void hideOverlay (juce::Component*, bool) override {}
    bool isOverlayShowing() override { return false; }
    void launchMenu (std::shared_ptr<Menu> menu) override { menu.reset(); }
    void closeMenu() override {}
};
