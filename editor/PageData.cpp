#include "editor/PageData.h"

#include "editor/LegacyPanels.h"
#include "shell/ContentFolders.h"
#include "touch/DefinitionReading.h"

#include "platform/RegularFiles.h"

#include <cereal/archives/json.hpp>
#include <rapidjson/error/en.h>

#include <cerrno>
#include <optional>
#include <sstream>

using namespace DefinitionReading;

void OffsetInfo::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    // Exact names only: any other text, other case included, is a complete description.
    type = readString (ar, "type") == "PartialDescription" ? DescriptionType::partialDescription : DescriptionType::completeDescription;
    offset = type == DescriptionType::partialDescription ? readInt (ar, "offset") : 0;
}

namespace
{
// Where JSON text stops being JSON, as the page reader parses it; empty when it parses.
juce::String findJsonSyntaxError (const std::string& text)
{
    rapidjson::Document document;
    {
        using namespace rapidjson; // the flags' macro names them unqualified
        document.Parse<RAPIDJSON_PARSE_DEFAULT_FLAGS> (text.data(), text.size());
    }
    if (! document.HasParseError())
        return {};
    return juce::String ("it is not valid JSON: ") + rapidjson::GetParseError_En (document.GetParseError()) + " (at byte "
           + juce::String ((juce::int64) document.GetErrorOffset()) + ")";
}

// A tab as read, before the page's tab map is built from it.
struct TabRecord
{
    TabIndex index;
    PageData::Tab tab;
    std::optional<CustomComponentDefinition> inlineDefinition;

    void load (Archive& ar)
    {
        const auto version = readVersionAtMost (ar, 3);
        tab.tabName = readString (ar, "tabName");
        index.tab = readInt (ar, "fnKeyIndex");
        index.subTab = readInt (ar, "fnKeySubIndex");

        tab.torbinBoundsData.clear();
        for (auto& text : readStringArray (ar, "torbinBoundsData"))
            tab.torbinBoundsData.push_back (parseIntRectangle (text));

        if (version >= 2)
        {
            tab.componentName = readString (ar, "componentName");
            tab.initialSize = parseIntRectangle (readString (ar, "initialSize"));
        }
        else
        {
            tab.componentName = {};
            tab.initialSize = { 0, 0, 1280, 628 };
            CustomComponentDefinition definition;
            readObject (ar, "componentDefinition", [&] { definition.load (ar); });
            inlineDefinition = std::move (definition);
        }

        tab.scale = version == 3 ? readFloat (ar, "scale") : 1.0f;
    }
};

// An optional array of {"key", "value": [texts]}; the first list of a key stays. A malformed
// array empties the map and is skipped as a whole, so the keys after it still read.
void loadReplacementStrings (Archive& ar, PageData::ReplacementStrings& map)
{
    map.clear();
    int depth = 0;
    try
    {
        ar.setNextName ("replacementStrings");
        ar.startNode();
        ++depth;
        cereal::size_type size = 0;
        ar.loadSize (size);
        for (cereal::size_type i = 0; i < size; ++i)
        {
            ar.startNode();
            ++depth;
            auto key = readString (ar, "key");
            std::vector<juce::String> texts;
            ar.setNextName ("value");
            ar.startNode();
            ++depth;
            cereal::size_type numTexts = 0;
            ar.loadSize (numTexts);
            for (cereal::size_type t = 0; t < numTexts; ++t)
                texts.push_back (readStringElement (ar));
            ar.finishNode();
            --depth;
            map.emplace (std::move (key), std::move (texts));
            ar.finishNode();
            --depth;
        }
        ar.finishNode();
    }
    catch (const cereal::Exception&)
    {
        map.clear();
        while (depth-- > 0)
            ar.finishNode();
    }
}
} // namespace

void PageData::load (Archive& ar, const juce::File& pagesFolder)
{
    readVersionExactly (ar, 1);
    readObject (ar, "componentDefinitions", [&] { componentDefinitions.load (ar, pagesFolder); });
    loadReplacementStrings (ar, replacementStrings);
    readObject (ar, "info", [&] { offsetInfo.load (ar); });

    std::vector<TabRecord> records;
    appendRecords (ar, "tabs", records);

    tabs.clear();
    for (auto& record : records)
    {
        if (record.inlineDefinition)
        {
            // Every inline definition gets a name no definition had so far.
            auto name = record.tab.tabName.isEmpty() ? juce::String ("tab") : record.tab.tabName;
            while (componentDefinitions.definitions.count (name) != 0)
                name << "*";

            componentDefinitions.definitions.emplace (name, std::move (*record.inlineDefinition));
            record.tab.componentName = name;
        }

        tabs[record.index] = std::move (record.tab);
    }
}

PageData loadPageDataFile (const juce::File& file) { return loadPageDataFile (file, getPagesDirectory()); }

PageData loadPageDataFile (const juce::File& file, const juce::File& pagesFolder)
{
    if (file.hasFileExtension (".xml"))
        return loadLegacyPanelsFile (file, file.getParentDirectory());

    PageData result;
    result.componentDefinitions.directory = file.getParentDirectory();

    // Only a regular file is opened, and read up to the limit: a FIFO named like a page would
    // block the editor for ever, a link to /dev/zero would never end.
    const auto read = platform::readRegularFile (file.getFullPathName().toRawUTF8(), maxPageFileBytes);
    if (! read.ok)
        throw PageDataException ("Page data file cannot be opened", read.systemError == ENOENT
                                                                        ? juce::String ("the file does not exist")
                                                                        : "it cannot be read (" + juce::String (read.error) + ")");

    try
    {
        std::istringstream stream (read.contents);
        Archive ar (stream);
        readObject (ar, "pageData", [&] { result.load (ar, pagesFolder); });
    }
    catch (const std::exception&)
    {
        // The reader's complaint about text that is not JSON names no place; the bytes read say where.
        if (const auto syntax = findJsonSyntaxError (read.contents); syntax.isNotEmpty())
            throw PageDataException ("Page data file is not valid JSON", syntax);
        throw;
    }
    return result;
}
