#pragma once

#include "datamodel/ElementHandle.h"
#include "touch/ConnectableComponent.h"
#include "touch/DefinitionRecords.h"
#include "touch/OverlaySupport.h"
#include "touch/TouchConnectableOverlay.h"
#include "touchwidgets/TouchNumericEditors.h"
#include "touchwidgets/TouchOverlay.h"

#include <memory>

class PreloadedAssets;

// The "NumericOverlay" page widget: a full-page number entry bound to one element, with a title
// bar, the large editor and its keypad. Every edit reaches the element as one gesture; the
// page's "Focus Lost" actions run when the title bar is pressed or the editor is done.
class TouchConnectableNumericOverlay : public TouchConnectableOverlay, public ConnectableComponent, public ElementListener
{
public:
    using Data = TouchConnectableNumericOverlayData;
    using Editor = TouchNumericEditorAdvancedOverlay<float, 0>;

    class TitlebarMouseListener : public juce::MouseListener
    {
    public:
        explicit TitlebarMouseListener (TouchConnectableNumericOverlay& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent&) override { owner.triggerFocusLostActions(); }

    private:
        TouchConnectableNumericOverlay& owner;
    };

    TouchConnectableNumericOverlay (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&,
                                    const std::vector<TouchConnectableOverlay::Action>& actions, OverlaySupport* pageOverlaySupport);
    ~TouchConnectableNumericOverlay() override;

    void valueChanged (Element) override { updateValue(); }
    void textChanged (Element) override { updateValue(); }
    void rangeChanged (Element) override { updateRange(); }

    void resized() override;

    Editor& getEditor() noexcept { return *editor; }
    TouchOverlayTitlebar& getTitlebar() noexcept { return *titlebar; }

private:
    void updateRange();
    void updateValue();
    void writeBack();

    ElementHandle element;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<TouchOverlayTitlebar> titlebar;
    TitlebarMouseListener titlebarMouseListener { *this };
};
