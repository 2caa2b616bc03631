// orrinvale_host: plays a MIDI file or a built-in phrase through a VST3 or VST2 plug-in and
// writes the result as a WAV file.
#include "tools/host/PluginHost.h"

#include <exception>
#include <iostream>
#include <new>
#include <unistd.h>

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << orrinvale::host::usage();
        return args.isEmpty() ? 2 : 0;
    }

    orrinvale::host::HostOptions options;
    juce::String error;
    if (! orrinvale::host::parseArguments (args, options, error))
    {
        std::cerr << "error: " << error << "\n" << orrinvale::host::usage();
        return 2;
    }

    options.showProgress = isatty (STDERR_FILENO) != 0;

    // Plug-ins are created and driven on this thread, which becomes JUCE's message thread.
    juce::ScopedJuceInitialiser_GUI juce;
    // JUCE's plug-in hosting narrates every VST2 load through the logger; a user sees only
    // what this host says.
    struct SilentLogger final : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    } silent;
    juce::Logger::setCurrentLogger (&silent);
    juce::String log;
    int result = 1;
    // A failure nobody foresaw (memory that cannot be had) still ends with a message and an
    // error status, never an abort.
    try
    {
        result = orrinvale::host::runHost (options, log);
    }
    catch (const std::bad_alloc&)
    {
        log << "error: out of memory\n";
    }
    catch (const std::exception& e)
    {
        log << "error: " << e.what() << "\n";
    }
    (result == 0 ? std::cout : std::cerr) << log;
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
