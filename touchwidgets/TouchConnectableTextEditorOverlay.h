#pragma once

#include "datamodel/ElementHandle.h"
#include "touch/ConnectableComponent.h"
#include "touch/DefinitionRecords.h"
#include "touch/OverlaySupport.h"
#include "touch/TouchConnectableOverlay.h"
#include "touchwidgets/TextEditField.h"
#include "touchwidgets/TouchAlphaNumericKeyboard.h"
#include "touchwidgets/TouchOverlay.h"

#include <memory>

class PreloadedAssets;

// The "TextEditOverlay" page widget: renames one element through the letter keyboard. The
// element's rename description decides the offered characters, filters what is typed, and
// whether the finished name is trimmed or may be empty.
class TouchConnectableTextEditorOverlay : public TouchConnectableOverlay, public ConnectableComponent, public ElementListener
{
public:
    using Data = TouchConnectableTextEditorOverlayData;

    class TitlebarMouseListener : public juce::MouseListener
    {
    public:
        explicit TitlebarMouseListener (TouchConnectableTextEditorOverlay& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent&) override { owner.triggerFocusLostActions(); }

    private:
        TouchConnectableTextEditorOverlay& owner;
    };

    // The editor's input filter: the rename description's own. It shares the description, so
    // the filter never outlives it.
    class NameSetterDataAdapter : public juce::TextEditor::InputFilter
    {
    public:
        explicit NameSetterDataAdapter (std::shared_ptr<ElementInterface::NameSetterDataInterface> d) : description (std::move (d)) {}
        juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
        {
            return description->filterNewText (editor, newInput);
        }

    private:
        std::shared_ptr<ElementInterface::NameSetterDataInterface> description;
    };

    TouchConnectableTextEditorOverlay (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&,
                                       const std::vector<TouchConnectableOverlay::Action>& actions, OverlaySupport* pageOverlaySupport);
    ~TouchConnectableTextEditorOverlay() override;

    bool isOperable() override { return element.isNameSettable(); }
    void resized() override;

    TouchAlphaNumericKeyboard& getKeyboard() noexcept { return *keyboard; }
    TextEditField& getEditor() noexcept { return *editor; }
    TouchOverlayTitlebar& getTitlebar() noexcept { return *titlebar; }

private:
    void rename (const juce::String& text);

    ElementHandle element;
    std::unique_ptr<TouchAlphaNumericKeyboard> keyboard;
    std::unique_ptr<TextEditField> editor;
    std::unique_ptr<TouchOverlayTitlebar> titlebar;
    std::unique_ptr<TitlebarMouseListener> titlebarMouseListener;
    std::unique_ptr<NameSetterDataAdapter> nameSetterAdapter;
};
