#pragma once

#include "datamodel/ProgramEdit.h"
#include "touch/DefinitionRecords.h"

#include <cstdint>
#include <map>
#include <vector>

// How the tabs are described: every tab listed, or one tab repeated with its parameter handles
// shifted by `offset` per repetition.
struct OffsetInfo
{
    enum class DescriptionType : int32_t
    {
        completeDescription = 0,
        partialDescription = 1
    };

    DescriptionType type = DescriptionType::completeDescription;
    int32_t offset = 0;

    void load (cereal::JSONInputArchive&);
};

// One parsed page file (JSON, or a converted legacy panel file).
struct PageData
{
    struct Tab
    {
        juce::String componentName;
        juce::Rectangle<int> initialSize;
        std::vector<juce::Rectangle<int>> torbinBoundsData; // hardware-knob areas, kept but unused
        juce::String tabName;
        float scale = 1.0f;
    };

    // The standard-modifiers data model reads this map through the page description, so it has
    // that model's type.
    using ReplacementStrings = std::map<juce::String, std::vector<juce::String>>;

    ComponentDefinitions componentDefinitions;
    ReplacementStrings replacementStrings;
    OffsetInfo offsetInfo;
    std::map<TabIndex, Tab> tabs;

    // Reads the "pageData" object the archive stands in. `componentDefinitions.directory` must
    // already name the page's folder; `pagesFolder` rebases version-1 imports.
    void load (cereal::JSONInputArchive&, const juce::File& pagesFolder);
};

// A page file that cannot be read: missing, not a regular file, not JSON, or a legacy file that
// is not a panel file.
class PageDataException : public std::exception
{
public:
    PageDataException() = default;
    // `problem`: why, in words for the person whose skin it is; by default "it cannot be read"
    // with the message.
    explicit PageDataException (const char* text, const juce::String& problem = {}) : message (text), problemText (problem) {}
    const char* what() const noexcept override { return message; }
    juce::String getProblem() const
    {
        return problemText.isNotEmpty() ? problemText : "it cannot be read (" + juce::String (message) + ")";
    }

private:
    const char* message = "Page data file cannot be opened";
    juce::String problemText;
};

// Reads a page file: names ending ".xml" (any case) are legacy panel files. Throws on every
// failure and never returns a partial record.
PageData loadPageDataFile (const juce::File& file);
PageData loadPageDataFile (const juce::File& file, const juce::File& pagesFolder);
