#pragma once

#include "editor/ActionHandlerFactory.h"
#include "tests/support/TempFolder.h"
#include "editor/PageData.h"
#include "touch/AssetsCache.h"
#include "touch/DefinitionTestUtilities.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Page files written into a temporary folder, and an assets cache that only counts requests.
namespace PageTest
{
using DefinitionTest::json;

struct TempFolder : testsupport::TempFolder
{
    juce::File write (const juce::String& name, const std::string& text) const
    {
        auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (json (text));
        return f;
    }

    juce::File writeRaw (const juce::String& name, const std::string& text) const
    {
        auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithData (text.data(), text.size());
        return f;
    }

    // An opaque PNG of the size.
    juce::File png (const juce::String& name, int width, int height) const
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), juce::Colours::red);
        auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.deleteFile();
        juce::FileOutputStream out (f);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return f;
    }
};

inline const std::string background (const std::string& focussed = "", const std::string& unfocussed = "")
{
    return "{'version': 1, 'focussed': {'version': 1, 'colour': 'ff000000', 'image': '" + focussed
           + "'}, 'unfocussed': {'version': 1, 'colour': 'ff000000', 'image': '" + unfocussed + "'}}";
}

inline std::string customDefinition (const std::string& components = "", const std::string& bg = background())
{
    return "{'version': 2, 'actions': [], 'backgroundData': " + bg
           + ", 'ignoreMousePresses': false, 'disableCoarseDataWheel': false, 'componentsData': [" + components + "]}";
}

inline const std::string bounds = "{'version': 1, 'boundsType': 'Absolute', 'whenVisible': 'Always', 'showWhenDataModelInvalid': 'Show',"
                                  " 'acceptsHWFocus': 'Yes', 'bounds': '0 0 10 10'}";

// A child component of the type, with its "data" object.
inline std::string component (const std::string& type, const std::string& data)
{
    return "{'version': 2, 'componentData': {'version': 1, 'name': 'W', 'type': '" + type + "', 'data': " + data
           + "}, 'handle remapping': {'version': 1, 'map': []}, 'bounds': " + bounds + "}";
}

// A use of the custom definition `name`.
inline std::string customUse (const std::string& name) { return component (name, "{'version': 1, 'handleName': 'Invalid'}"); }

inline std::string locals (std::initializer_list<std::pair<std::string, std::string>> definitions)
{
    std::string text;
    for (const auto& [key, value] : definitions)
        text += (text.empty() ? "" : ", ") + ("{'key': '" + key + "', 'value': " + value + "}");
    return text;
}

inline std::string definitionsFile (const std::string& localDefinitions, const std::string& imports = "")
{
    return "{'componentDefinitions': {'version': 2, 'importFiles': [" + imports + "], 'localComponentDefinitions': [" + localDefinitions
           + "]}}";
}

inline std::string tab (const std::string& name, int index, int subIndex, const std::string& component, int version = 2,
                        const std::string& extra = "")
{
    return "{'version': " + std::to_string (version) + ", 'tabName': '" + name + "', 'fnKeyIndex': " + std::to_string (index)
           + ", 'fnKeySubIndex': " + std::to_string (subIndex) + ", 'torbinBoundsData': ['1 2 3 4'], 'componentName': '" + component
           + "', 'initialSize': '0 0 100 50'" + extra + "}";
}

// A tab of the given initial size ("x y w h") using the definition "Root".
inline std::string sizedTab (int index, const std::string& size, const std::string& name = "T")
{
    auto text = tab (name, index, 0, "Root");
    const std::string fixed = "'initialSize': '0 0 100 50'";
    text.replace (text.find (fixed), fixed.size(), "'initialSize': '" + size + "'");
    return text;
}

inline std::string inlineTab (const std::string& name, int index, int version = 1)
{
    return "{'version': " + std::to_string (version) + ", 'tabName': '" + name + "', 'fnKeyIndex': " + std::to_string (index)
           + ", 'fnKeySubIndex': 0, 'torbinBoundsData': [], 'componentDefinition': " + customDefinition() + "}";
}

inline const std::string complete = "{'version': 1, 'type': 'CompleteDescription'}";

inline std::string pageFile (const std::string& tabs, const std::string& localDefinitions = "", const std::string& imports = "",
                             const std::string& extra = "", const std::string& info = complete)
{
    return "{'pageData': {'version': 1, 'componentDefinitions': {'version': 2, 'importFiles': [" + imports
           + "], 'localComponentDefinitions': [" + localDefinitions + "]}, " + extra + "'info': " + info + ", 'tabs': [" + tabs + "]}}";
}

inline std::string failureText (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(no failure)";
}

// Answers every request at once with nothing, and records the requested paths.
class CountingAssets : public AssetsCacheInterface
{
public:
    std::shared_ptr<ImageFuture> getImage (const juce::String& name) override
    {
        requests.add (name);
        return std::make_shared<ImageFuture> ([] { return juce::Image(); });
    }

    std::shared_ptr<FilmStripFuture> getFilmStrip (const juce::String& name, int) override
    {
        requests.add (name);
        return std::make_shared<FilmStripFuture> ([] { return std::shared_ptr<FilmStripPainter::SharedInterface>(); });
    }

    juce::StringArray requests;
};
// A page's models for a build that binds nothing: no element answers, no action is made.
struct NoElements : NumericDataModel<juce::String>
{
    std::shared_ptr<NumericDataModelElement> getElement (const juce::String&) override { return nullptr; }
};

struct NoActions : ActionHandlerFactory
{
    ActionHandler createActionHandler (const juce::String&, const juce::String&, const juce::String&, NumericDataModel<juce::String>&,
                                       HandleRemapping) override
    {
        return {};
    }
};
} // namespace PageTest
