#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes content banks and ".big" content files in the layout of content/ContentBankFormat.h.
namespace bankwriter
{
using Bytes = std::vector<uint8_t>;

//==============================================================================
// One zone of a sample keymap; see ContentBankFormat::Zone for the stored layout.
struct Zone
{
    int upperNote = 127;
    int upperVelocity = 127;
    uint32_t rootWord = 60;
    int32_t sampleIndex = 0;
    int32_t length = 0;
    int32_t loopLength = 0;
    float tune = 0.0f;
    float loopTune = 0.0f;
    float pan = 0.0f;
    float gain = 1.0f;
};

// A keymap: the zones in ascending key order, then an end record (note 127, velocity 255)
// unless the last zone already ends the table.
Bytes encodeZoneTable (const std::vector<Zone>& zones);

//==============================================================================
enum class SampleEncoding
{
    delta, // 8-bit delta codes with start states
    pcm16,
    float32
};

// Sample data from interleaved frames in -1..1. loopLength: frames at the end that loop (0 = no
// loop). Delta-coded start points are placed for a zone as long as the sample.
Bytes encodeSample (const std::vector<float>& interleaved, int channels, int sampleRate, SampleEncoding encoding, int loopLength = 0);

// A test tone: interleaved frames of a sine (the same on every channel).
std::vector<float> sineWave (int frames, int channels, double frequency, int sampleRate, float amplitude = 0.5f);

//==============================================================================
// Tuning text for an external ".tun" file: one "note N=CENTS" line per entry.
std::string makeTuningText (const std::vector<std::pair<int, double>>& notes);

// Bytes of an external ".fxp" (60 header bytes) or ".fxb" (160) file around a payload.
Bytes makeFxp (const Bytes& payload);
Bytes makeFxb (const Bytes& payload);

// The file name the reader looks for: "NNN <name><extension>" for external code 1-4.
std::string externalFileName (int index, const std::string& itemName, int code);

//==============================================================================
class BankBuilder
{
public:
    // format 13 stores sizes and offsets masked.
    explicit BankBuilder (int itemType, std::string title = {}, int format = 1);

    // Returns the item's index.
    int addItem (const std::string& name, const Bytes& data, const std::string& text = {}, const Bytes& alternate = {});
    // An item whose data lives in an external file beside the content (code 1-4).
    int addExternalItem (const std::string& name, int code, const std::string& text = {});
    // A named item without data.
    int addEmptyItem (const std::string& name, const std::string& text = {});
    // Returns the sample index (1, 2, ...); record 0 stays unused.
    int addSample (const Bytes& data);
    // A shared block (its first byte is its tag).
    void setSharedBlock (const Bytes& block) { sharedBlock = block; }
    void setMagic (const char magic[3]);

    Bytes build() const;

private:
    struct Item
    {
        std::string name, text;
        Bytes data, alternate;
        int32_t externalCode = 0;
    };

    int itemType, format;
    std::string title;
    std::vector<Item> items;
    std::vector<Bytes> samples;
    Bytes sharedBlock;
    char magic[3] = { 'M', 'i', 'l' };
};

//==============================================================================
// A ".big" container: stored ZIP entries, central directory, end record without comment.
struct Entry
{
    std::string name; // e.g. "Samples/002Strings"
    Bytes data;
    Bytes extra; // written in both the local and the central header
};

Bytes buildContainer (const std::vector<Entry>& entries);

// Entry name of a bank: folder, '/', three digits and the bank's name.
std::string bankEntryName (const std::string& folder, int bankNumber, const std::string& name);

// The file replaced whole or not at all (platform::writeWholeFile); error says which file and why.
bool writeFile (const std::string& path, const Bytes& bytes, std::string& error);
bool writeFile (const std::string& path, const Bytes& bytes);
bool writeFile (const std::string& path, const std::string& text);

uint32_t crc32 (const uint8_t* data, size_t size);
} // namespace bankwriter
