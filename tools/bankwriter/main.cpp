// bankwriter: builds ".big" content files.
//
//   bankwriter OUT.big MANIFEST     banks described by a manifest (below)
//   bankwriter --demo OUT.big       a small demo content file (patch, sample and tuning banks)
//
// Manifest lines, fields separated by '|', '#' starts a comment; a bank line starts a bank and
// the lines after it add to it:
//   bank|TYPE|NUMBER|FOLDER|NAME|TITLE|FORMAT      TYPE 1-6, NUMBER 0-127, FORMAT e.g. 1 or 13
//   item|NAME|TEXT|FILE                            data from FILE (beside the manifest); no FILE: no data
//   external|NAME|TEXT|CODE                        data in "NNN NAME.ext" beside the content (1-4)
//   tone|HZ|FRAMES|RATE|delta,pcm16,float|CHANNELS|LOOPFRAMES   adds a sample record
//   keymap|NAME|TEXT|NOTE:VEL:ROOT:SAMPLE:LENGTH:LOOP;...       a zone table item
#include "tools/bankwriter/ContentBankWriter.h"
#include "platform/NumberText.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace bankwriter;

namespace
{
// Splits at sep and trims blanks, tabs and carriage returns from both ends, so files with Windows
// line ends work too. Empty fields in the middle are kept, but nothing after a final separator is:
// "a||b" gives three fields, "a|" only one.
std::vector<std::string> split (const std::string& line, char sep)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in (line);
    while (std::getline (in, field, sep))
    {
        const auto b = field.find_first_not_of (" \t\r");
        const auto e = field.find_last_not_of (" \t\r");
        out.push_back (b == std::string::npos ? std::string() : field.substr (b, e - b + 1));
    }
    return out;
}

// A field missing at the end of a line reads as empty, so callers need not check the number of
// fields.
std::string field (const std::vector<std::string>& f, size_t i) { return i < f.size() ? f[i] : std::string(); }
int number (const std::vector<std::string>& f, size_t i, int fallback = 0)
{
    const auto s = field (f, i);
    // The fallback stands in for an empty field only; text that is not a number gives 0.
    return s.empty() ? fallback : std::atoi (s.c_str());
}

// A decimal field ("440.5"), read with '.' in every locale; 0 when it holds no number.
double decimal (const std::vector<std::string>& f, size_t i)
{
    double value = 0.0;
    platform::readNumber (field (f, i).c_str(), value);
    return value;
}

SampleEncoding encodingFor (const std::string& s)
{
    if (s == "pcm16")
        return SampleEncoding::pcm16;
    if (s == "float")
        return SampleEncoding::float32;
    // An empty or unknown name means delta.
    return SampleEncoding::delta;
}

bool readBytes (const std::string& path, Bytes& out)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    // An empty file counts as read. The item then has no data, as if no file had been named.
    out.assign (std::istreambuf_iterator<char> (in), {});
    return true;
}

// A bank still being filled. The entry name is fixed by the bank line, while the builder takes
// items and samples until the whole manifest is read.
struct PendingBank
{
    std::string entryName;
    std::unique_ptr<BankBuilder> builder;
};

// Reads the whole manifest before writing anything, so a bad line returns 1 and leaves the output
// file as it was.
int fromManifest (const std::string& outPath, const std::string& manifestPath)
{
    std::ifstream in (manifestPath);
    if (! in)
    {
        std::fprintf (stderr, "bankwriter: cannot read %s\n", manifestPath.c_str());
        return 1;
    }
    const auto slash = manifestPath.find_last_of ('/');
    // Keeps the final slash, so "a/b.txt" gives "a/" and file names can simply be appended.
    // Without a slash it is empty and files are looked up in the current directory.
    const std::string folder = slash == std::string::npos ? std::string() : manifestPath.substr (0, slash + 1);

    std::vector<PendingBank> banks;
    std::string line;
    int lineNumber = 0;
    while (std::getline (in, line))
    {
        ++lineNumber;
        // A comment needs '#' in the first column; behind blanks it is taken for an unknown line.
        if (line.empty() || line[0] == '#')
            continue;
        const auto f = split (line, '|');
        // Splitting a line that is not empty gives at least one field, so f[0] exists.
        const auto& kind = f[0];
        if (kind == "bank")
        {
            // Only the format has a fallback other than 0: it is 1, the unmasked layout.
            banks.push_back ({ bankEntryName (field (f, 3), number (f, 2), field (f, 4)),
                               std::make_unique<BankBuilder> (number (f, 1), field (f, 5), number (f, 6, 1)) });
            continue;
        }
        if (banks.empty())
        {
            std::fprintf (stderr, "bankwriter: line %d: no bank yet\n", lineNumber);
            return 1;
        }
        // Lines add to the bank started last; an earlier bank cannot be reopened.
        auto& bank = *banks.back().builder;
        if (kind == "item")
        {
            Bytes data;
            if (! field (f, 3).empty() && ! readBytes (folder + field (f, 3), data))
            {
                std::fprintf (stderr, "bankwriter: line %d: cannot read %s\n", lineNumber, field (f, 3).c_str());
                return 1;
            }
            bank.addItem (field (f, 1), data, field (f, 2));
        }
        else if (kind == "external")
            bank.addExternalItem (field (f, 1), number (f, 3), field (f, 2));
        else if (kind == "tone")
        {
            // Left-out fields give one second of mono at 44100 Hz, as the frame count falls back
            // to the rate. The sample gets the next index of this bank, counted from 1, which is
            // the SAMPLE number a keymap line uses.
            const int rate = number (f, 3, 44100);
            const int channels = number (f, 5, 1);
            const auto wave = sineWave (number (f, 2, rate), channels, decimal (f, 1), rate);
            bank.addSample (encodeSample (wave, channels, rate, encodingFor (field (f, 4)), number (f, 6)));
        }
        else if (kind == "keymap")
        {
            std::vector<Zone> zones;
            // Zones keep the order of the line, so they must be listed in ascending order.
            // "59:127:57:1:22050:4410" covers notes up to 59 with sample 1, root 57 and a loop of
            // 4410 frames. Parts left out keep the defaults, and an empty list still yields a
            // table with its end record.
            for (const auto& z : split (field (f, 3), ';'))
            {
                const auto p = split (z, ':');
                Zone zone;
                zone.upperNote = number (p, 0, 127);
                zone.upperVelocity = number (p, 1, 127);
                zone.rootWord = static_cast<uint32_t> (number (p, 2, 60));
                zone.sampleIndex = number (p, 3);
                zone.length = number (p, 4);
                zone.loopLength = number (p, 5);
                zones.push_back (zone);
            }
            bank.addItem (field (f, 1), encodeZoneTable (zones), field (f, 2));
        }
        else
        {
            std::fprintf (stderr, "bankwriter: line %d: unknown line '%s'\n", lineNumber, kind.c_str());
            return 1;
        }
    }

    std::vector<Entry> entries;
    // Banks go into the container in manifest order.
    for (const auto& b : banks)
        entries.push_back ({ b.entryName, b.builder->build(), {} });
    std::string error;
    if (! writeFile (outPath, buildContainer (entries), error))
    {
        std::fprintf (stderr, "bankwriter: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int demo (const std::string& outPath)
{
    constexpr int rate = 44100;
    BankBuilder samples (2, "Demo Tones");
    // Half a second, 22050 frames. The loops of 4410 frames hold 22 whole cycles at 220 Hz and 44
    // at 440 Hz, so they join without a jump.
    const int frames = rate / 2;
    const int s1 = samples.addSample (encodeSample (sineWave (frames, 1, 220.0, rate), 1, rate, SampleEncoding::delta, rate / 10));
    const int s2 = samples.addSample (encodeSample (sineWave (frames, 2, 440.0, rate), 2, rate, SampleEncoding::pcm16, rate / 10));
    const int s3 = samples.addSample (encodeSample (sineWave (frames, 1, 880.0, rate), 1, rate, SampleEncoding::float32));
    // Each root is the MIDI note of its tone: 57 for 220 Hz, 69 for 440 Hz and 81 for 880 Hz. The
    // upper notes 59, 71 and 127 split the keyboard between them.
    samples.addItem (
        "Tones",
        encodeZoneTable (
            { { 59, 127, 57, s1, frames, rate / 10 }, { 71, 127, 69, s2, frames, rate / 10 }, { 127, 127, 81, s3, frames, 0 } }),
        "three encodings");

    BankBuilder patches (1, "Demo Patches");
    patches.addItem ("Tones", Bytes (64, 0), "opaque patch record");

    BankBuilder tunings (4, "Demo Tunings");
    tunings.addExternalItem ("Stretch", 3);

    const auto slash = outPath.find_last_of ('/');
    const std::string folder = slash == std::string::npos ? std::string() : outPath.substr (0, slash + 1);
    const auto tuning = makeTuningText ({ { 60, 6010.0 }, { 72, 7205.0 } });
    // Built into locals first: GCC 12 at -O3 warns of an uninitialised string temporary when the
    // entries are made inside the condition.
    const std::vector<Entry> entries { { bankEntryName ("Patches", 0, "Demo"), patches.build(), {} },
                                       { bankEntryName ("Samples", 0, "Demo"), samples.build(), {} },
                                       { bankEntryName ("Tunings", 0, "Demo"), tunings.build(), {} } };
    // Index, name and code must match the external item added to the tuning bank above, or the
    // file would not be found under "000 Stretch.tun".
    const auto tuningPath = folder + externalFileName (0, "Stretch", 3);
    const auto container = buildContainer (entries);
    std::string error;
    // The tuning file is written first; if that fails, the container is not written.
    if (! writeFile (tuningPath, Bytes (tuning.begin(), tuning.end()), error) || ! writeFile (outPath, container, error))
    {
        std::fprintf (stderr, "bankwriter: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Checked before the manifest form, since both take two arguments.
    if (argc == 3 && std::string (argv[1]) == "--demo")
        return demo (argv[2]);
    if (argc == 3)
        return fromManifest (argv[1], argv[2]);
    std::fprintf (stderr, "usage: bankwriter OUT.big MANIFEST | bankwriter --demo OUT.big\n");
    // Exit code 2 means wrong usage, as opposed to 1 for a failed build.
    return 2;
}
