#include "shell/ProgramPolicy.h"

namespace
{
// A host's ask for the program its last restore left current, sent as part of restoring: what
// that state holds is the program as the musician left it, and reloading the preset would throw
// the edits away.
bool isEchoOfRestore (const ProgramAskFacts& facts, HostProfile profile) noexcept
{
    if (facts.asker != ProgramAsker::host || ! facts.afterHostRestore || ! facts.asksProgramRestoreLeft)
        return false;

    switch (profile)
    {
        case HostProfile::resendsPortProgram: return true;
        case HostProfile::none: break;
    }
    // Once it has asked again or played, its ask for the program shown is a musician's way back
    // to the preset; after restoring the program it had just asked for, no echo comes.
    return ! facts.hostAskedSinceRestore && ! facts.blockSinceRestore && ! facts.restoreFollowedHostsAsk;
}
} // namespace

ProgramAskOutcome decideProgramAsk (const ProgramAskFacts& facts, HostProfile profile) noexcept
{
    // Program 0 at construction is nobody's ask.
    if (facts.asker == ProgramAsker::construction)
        return ProgramAskOutcome::loadsUnguarded;
    // A VST3 controller's echo of the program shown asks nothing (JUCE's rule, a change only
    // where the program differs); its echo of another program is the host's ask.
    if (facts.controllerEcho && facts.asksProgramShown)
        return ProgramAskOutcome::ignored;
    // Hosts may send an ask several times over. A host's restore ends the guard.
    if (facts.withinGuard)
        return ProgramAskOutcome::dropped;
    if (isEchoOfRestore (facts, profile))
        return ProgramAskOutcome::keepsRestored;
    if (! facts.inList)
        return ProgramAskOutcome::startsGuard;
    // Any other ask loads, the program shown among them: a musician's way back to the preset
    // after edits, from the host's list or the editor's.
    return ProgramAskOutcome::loads;
}

namespace
{
constexpr const char* noneName = "none";
constexpr const char* resendsPortProgramName = "resends-port-program";
} // namespace

std::optional<HostProfile> hostProfileNamed (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.equalsIgnoreCase (noneName))
        return HostProfile::none;
    if (trimmed.equalsIgnoreCase (resendsPortProgramName))
        return HostProfile::resendsPortProgram;
    return std::nullopt;
}

const char* getHostProfileName (HostProfile profile) noexcept
{
    switch (profile)
    {
        case HostProfile::resendsPortProgram: return resendsPortProgramName;
        case HostProfile::none: break;
    }
    return noneName;
}

HostProfile chooseHostProfile (const juce::String& named, const juce::String& hostPath)
{
    if (const auto profile = hostProfileNamed (named))
        return *profile;
    if (hostPath.isNotEmpty()
        && juce::File::createFileWithoutCheckingPath (hostPath).getFileNameWithoutExtension().equalsIgnoreCase ("muse"))
        return HostProfile::resendsPortProgram;
    return HostProfile::none;
}
