// The editor's root data model over the instrument itself: names resolve down to the real
// parameters, edits and automation travel through them, and the information paths stay
// inert because the instrument publishes no information items.

#include "InstrumentElementRig.h"

#include "datamodel/Menu.h"
#include "datamodel/TlxPluginDataModel.h"

using instrumentrig::cutoffIndex;
using instrumentrig::tapeIndex;

TEST_F (InstrumentElements, RootDataModelResolvesTheInstrumentsParameters)
{
    probeCutoff = false;
    TlxPluginDataModel root (processor->getThreadQueues(), adapter.get());

    auto tape = root.getElement ("Parameter 0");
    ASSERT_NE (tape, nullptr);
    EXPECT_EQ (tape->getText(), "8 Voice Choir");
    EXPECT_EQ (root.getElement ("Parameter/Named/Tape")->getText(), "8 Voice Choir");

    DataModelToMenuItem menu (tape);
    ASSERT_TRUE (menu.valid.get());
    ASSERT_FALSE (menu.menuItem.get()->children.empty());
    EXPECT_EQ (menu.menuItem.get()->children.front()->text, "8 Voice Choir");
    EXPECT_EQ (menu.selectedId.get(), 1);

    auto cutoff = root.getElement ("Parameter 9");
    auto byName = root.getElement ("Parameter/Named/Cutoff");
    ASSERT_NE (byName, nullptr);
    EXPECT_EQ (byName->getUnderlyingElement (1), cutoff->getUnderlyingElement (1));
    RecordingListener listener;
    byName->addListener (&listener);

    // An edit through the by-name path reaches the processor.
    byName->setValue (0.25);
    EXPECT_DOUBLE_EQ (cutoff->getValue(), 0.25);
    ASSERT_TRUE (pumpUntil ([this] { return processor->getParameters()[cutoffIndex]->getValue() == 0.25f; }));

    // Host automation of the parameter reaches the by-name element.
    listener.clear();
    std::thread host ([this] { processor->getParameters()[cutoffIndex]->setValueNotifyingHost (0.75f); });
    host.join();
    ASSERT_TRUE (pumpUntil ([&] { return byName->getValue() == 0.75; })) << "automation reaches the by-name element";
    EXPECT_DOUBLE_EQ (cutoff->getValue(), 0.75);
    EXPECT_FALSE (listener.calls.empty());
    byName->removeListener (&listener);
    (void) tapeIndex;
}

TEST_F (InstrumentElements, InformationPathsAreInertWithoutTheMixIn)
{
    probeCutoff = false;
    TlxPluginDataModel root (processor->getThreadQueues(), adapter.get());
    EXPECT_EQ (adapter->getInformation(), nullptr);

    auto byIndex = root.getElement ("Info/Index/0");
    auto byName = root.getElement ("Info/Named/Level");
    ASSERT_NE (byIndex, nullptr);
    EXPECT_FALSE (byIndex->isValid());
    EXPECT_FALSE (byName->isValid());

    RecordingListener listener;
    byIndex->addListener (&listener);
    EXPECT_FALSE (root.getRegistry().getInformationModel().isPolling()) << "no poll timer without information";
    byIndex->removeListener (&listener);
}
