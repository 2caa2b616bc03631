// A VST3 host that closes an instance from inside a notification of that instance while both its
// instances have their editors open in its windows: the host's GUI thread runs their loop and is
// the plug-in's message thread, so the notifications come on it, and it takes the closing
// instance's editor out of its window as it closes the instance (tests/plugin/ClosingHosts.h).
#include "tests/plugin/ClosingHosts.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/FormatCases.h"

#include <gtest/gtest.h>

#include <memory>

// Xlib's macros clash with JUCE's names: last.
#include "tests/plugin/RawHostWindow.h"

namespace
{
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

// The instrument has an editor only with its skin installed, which it looks for as it is made;
// the windows outlive the editors.
struct SkinnedHomeAndWindows
{
    const audiochecks::HomeWithSkin home { *demoHome, juce::File (ORRINVALE_DEMO_HOME), juce::File (ORRINVALE_SKIN_FOLDER) };
    const rawhost::HostWindow closingWindow { "Orrinvale instance closed inside a notification", 1200, 700 };
    const rawhost::HostWindow otherWindow { "Orrinvale instance left open", 1200, 700 };
};

class ClosingVst3HostWithEditors final : private SkinnedHomeAndWindows, public closinghosts::ClosingVst3Host
{
public:
    explicit ClosingVst3HostWithEditors (closinghosts::Vst3Provocation p) : ClosingVst3Host (ORRINVALE_VST3, p)
    {
        showEditorsIn (closingWindow.getId(), otherWindow.getId());
    }
};

std::unique_ptr<closinghosts::ClosingHost> keepingAValue()
{
    return std::make_unique<ClosingVst3HostWithEditors> (closinghosts::Vst3Provocation::keptValue);
}
std::unique_ptr<closinghosts::ClosingHost> undoingAProgram()
{
    return std::make_unique<ClosingVst3HostWithEditors> (closinghosts::Vst3Provocation::programUndone);
}

[[maybe_unused]] const bool registered = formatcases::registerCase<closinghosts::CloseInside> (
    "PluginThreads", closinghosts::instanceClosedInsideItsNotification,
    { { "Vst3InstanceClosedInsideAValueNotificationWithTheEditorsOpen", { keepingAValue, "performEdit", true } },
      { "Vst3InstanceClosedInsideAProgramGestureBeginWithTheEditorsOpen", { undoingAProgram, "beginEdit", true } },
      { "Vst3InstanceClosedInsideAProgramNotificationWithTheEditorsOpen", { undoingAProgram, "performEdit of the program", true } },
      { "Vst3InstanceClosedInsideAProgramGestureEndWithTheEditorsOpen", { undoingAProgram, "endEdit", true } },
      { "Vst3InstanceClosedInsideARestartRequestWithTheEditorsOpen", { undoingAProgram, "restartComponent", true } } },
    __FILE__, __LINE__);
} // namespace
