// democontent: writes the instrument's synthesised demo content and factory presets into a
// home folder ("<home>/Synths/Orrinvale"), and with --set-home points the home setting at it.
#include "shell/HomeSetting.h"
#include "tools/democontent/DemoContent.h"

#include <iostream>

// Exits with 2 for a bad command line, 1 when a write fails and 0 on success.
int main (int argc, char** argv)
{
    juce::File home;
    bool setHome = false;
    democontent::Options options;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Without a following value, "--home" matches no branch and ends in the usage message. The
        // ++i consumes the value, so it is not parsed as an option, and a relative folder is
        // resolved against the working directory.
        if (arg == "--home" && i + 1 < argc)
            home = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[++i]));
        else if (arg == "--quick")
            options.quick = true;
        else if (arg == "--set-home")
            setHome = true;
        else
        {
            std::cerr << "usage: democontent --home <folder> [--quick] [--set-home]\n";
            return 2;
        }
    }
    // A default File means that no --home was given, even if other options were valid.
    if (home == juce::File())
    {
        std::cerr << "usage: democontent --home <folder> [--quick] [--set-home]\n";
        return 2;
    }

    juce::String error;
    if (! democontent::writeInstrumentHome (home, options, error))
    {
        std::cerr << "error: " << error << "\n";
        return 1;
    }
    std::cout << "content: " << home.getChildFile ("Synths/Orrinvale").getFullPathName() << "\n";

    // Runs after the content is written, so a failed content write returns earlier and leaves the
    // home setting as it was.
    if (setHome)
    {
        const auto settings = FolderEnvironment::getDefaultSettingsFile();
        if (! HomeSetting::writeToSettingsFile (settings, home.getFullPathName(), error))
        {
            std::cerr << "error: " << error << "\n";
            return 1;
        }
        std::cout << "home setting: " << settings.getFullPathName() << " -> " << home.getFullPathName() << "\n";
    }
    return 0;
}
