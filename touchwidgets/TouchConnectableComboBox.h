#pragma once

#include "datamodel/IndexAccessors.h"
#include "touch/ConnectableComponent.h"
#include "touch/DefinitionRecords.h"
#include "touch/OverlaySupport.h"
#include "touchwidgets/TouchComboBox.h"

#include <memory>

class PreloadedAssets;

// The "ComboBox" page widget: shows an index element's value as the text of its position and
// takes typed position numbers. It opens no list itself (the box is request-only); the
// "MenuOverlay" widget bound to the same element does that.
class TouchConnectableComboBox : public NullOverlaySupport,
                                 public TargettableConnectableComponent,
                                 public ElementListener,
                                 public TypedSignalListener<void>
{
public:
    using Data = TouchConnectableComboBoxData;

    TouchConnectableComboBox (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~TouchConnectableComboBox() override;

    void resized() override;

    TouchComboBox<unsigned int>& getBox() noexcept { return *box; }

private:
    void rebuildEntries();
    void showElementValue (int index);
    void updateTitle();

    void valueChanged (Element) override { showElementValue (accessor.getIndex()); }
    void rangeChanged (Element) override { rebuildEntries(); }
    void textChanged (Element) override { rebuildEntries(); }
    void nameChanged (Element) override { updateTitle(); }

    DataModelElementIndexAccessor accessor;
    std::unique_ptr<TouchComboBox<unsigned int>> box;
};
