/*
 * Renames one element: the edit field starts with the current name, the letter keyboard feeds it,
 * and the finished text goes back to the element. The element's rename description, where there is
 * one, limits both the typing and the final name. A commit passes through rename, which ends by
 * running the focus-lost actions; losing focus or pressing the title bar runs them as well.
 */
#include "touchwidgets/TouchConnectableTextEditorOverlay.h"

TouchConnectableTextEditorOverlay::TouchConnectableTextEditorOverlay (const BoundsData& bounds, const Data& data, PreloadedAssets&,
                                                                      ComponentHandles& handles,
                                                                      const std::vector<TouchConnectableOverlay::Action>& actions,
                                                                      OverlaySupport* pageOverlaySupport)
    : TouchConnectableOverlay (actions, pageOverlaySupport), ConnectableComponent (data.name, handles, bounds),
      element (handles.getElement (data.handleName), static_cast<ElementListener*> (this))
{
    keyboard = std::make_unique<TouchAlphaNumericKeyboard>();
    editor = std::make_unique<TextEditField> (keyboard.get());
    titlebar = std::make_unique<TouchOverlayTitlebar> ("Rename " + element.getName());
    titlebarMouseListener = std::make_unique<TitlebarMouseListener> (*this);

    addAndMakeVisible (*keyboard);
    addAndMakeVisible (*editor);

    if (element.isValid())
    {
        editor->setText (element.getName(), true);
        editor->selectAll();
        if (auto description = element.getNameSetterData())
        {
            keyboard->setAllowedCharacters (description->getAllowedCharacters());
            nameSetterAdapter = std::make_unique<NameSetterDataAdapter> (description);
            editor->setInputFilter (nameSetterAdapter.get(), false);
        }
    }

    auto* self = static_cast<TouchConnectableOverlay*> (this);
    editor->textCommitted.connect (self, [this] (const juce::String& t) { rename (t); });
    editor->editorFocusLost.connect (self, [this] { triggerFocusLostActions(); });

    addAndMakeVisible (*titlebar);
    titlebar->setInterceptsMouseClicks (true, true);
    titlebar->addMouseListener (titlebarMouseListener.get(), true);
    setInterceptsMouseClicks (false, true);
}

TouchConnectableTextEditorOverlay::~TouchConnectableTextEditorOverlay()
{
    // The editor does not own the filter, so its pointer is cleared before the adapter is freed.
    // The title bar drops its listener first for the same reason.
    editor->setInputFilter (nullptr, false);
    nameSetterAdapter.reset();
    titlebar->removeMouseListener (titlebarMouseListener.get());
    titlebarMouseListener.reset();
    titlebar.reset();
    editor.reset();
    keyboard.reset();
}

void TouchConnectableTextEditorOverlay::rename (const juce::String& committed)
{
    auto text = committed;
    if (auto description = element.getNameSetterData())
    {
        // Trimming comes before the empty test, so a name of spaces alone counts as empty and is
        // dropped unless the description allows that.
        if (description->trimsWhitespace())
            text = text.trim();
        if (text.isNotEmpty() || description->allowsEmptyName())
            element.setName (text);
    }
    else
    {
        element.setName (text);
    }
    // Reached after a refused name too.
    triggerFocusLostActions();
}

void TouchConnectableTextEditorOverlay::resized()
{
    const int W = getWidth(), H = getHeight();
    const int bar = TouchOverlay::titlebarHeight;
    // Proportions are thousandths of the width and of the height below the bar. With both at 1000,
    // the editor is 852 wide at x 74 and starts 167 below the bar.
    const int A = H - bar;
    titlebar->setBounds (0, 0, W, bar);
    const int c = W * 852 / 1000;
    editor->setBounds ((W - c) / 2, A * 167 / 1000 + bar, c, A * 154 / 1000);
    const int y = A * 423 / 1000 + bar;
    keyboard->setBounds (0, y, W, H - y);
}
