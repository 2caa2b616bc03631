#pragma once

// What an editor window built from a page file must look like, worked out from the page file
// and the component-definition files it imports alone (parsed here with RapidJSON, not with the
// editor's readers): the window size (first tab's width; the tallest tab's height, the 14-pixel
// scroll bar when tabs add to the first one, and the 35-pixel strip of the preset bar), the preset
// bar's place, and where each widget of the first tab is drawn.

#include "tests/plugin/XWindowTools.h"
#include <juce_graphics/juce_graphics.h>

// cereal's JSON archive first: its exception is what RapidJSON's assertions throw here.
#include <cereal/archives/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace pageexpect
{
constexpr int presetStripHeight = 35;
constexpr int scrollBarThickness = 14;
constexpr int presetBarWidth = 300, presetBarHeight = 30, presetBarTop = 3;

struct Widget
{
    juce::String name, type;
    juce::Rectangle<int> region; // in the editor window's pixels
    bool regionKnown = true;     // false for relative bounds expressions
    bool shownAlways = true;     // false when it or a parent shows only on focus
    bool overlay = false;        // overlays and focus frames draw only when opened
    bool fixedText = false;      // a label showing its own text, whatever it is bound to
    juce::StringArray bindings;  // element names its data and remappings name
    int depth = 0;               // 0 for the tab root's direct children

    bool binds (const juce::String& element) const { return bindings.contains (element); }
};

struct PageLayout
{
    int windowWidth = 0, windowHeight = 0;
    juce::Rectangle<int> presetBar;
    int numTabs = 0;
    juce::Rectangle<int> firstTabRoot; // the root component, as drawn
    std::vector<Widget> widgets;       // the first tab's, parents before their children
};

struct Error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Four numbers "x y w h", cut at every single separator (two in a row give an empty, zero token).
inline juce::Rectangle<float> parseRectangle (const juce::String& text)
{
    float v[4] = { 0, 0, 0, 0 };
    juce::String rest = text.trimStart();
    for (int i = 0; i < 4; ++i)
    {
        const int cut = rest.indexOfAnyOf (",; \t\r\n");
        const auto token = cut < 0 ? rest : rest.substring (0, cut);
        v[i] = token.trim().getFloatValue();
        if (cut < 0)
            break;
        rest = rest.substring (cut + 1);
    }
    return { v[0], v[1], v[2], v[3] };
}

inline rapidjson::Document readJson (const juce::File& file)
{
    const auto text = file.loadFileAsString();
    if (text.isEmpty())
        throw Error (("cannot read " + file.getFullPathName()).toStdString());
    rapidjson::Document doc;
    doc.Parse (text.toRawUTF8());
    if (doc.HasParseError())
        throw Error ((file.getFileName() + ": " + rapidjson::GetParseError_En (doc.GetParseError())).toStdString());
    return doc;
}

inline const rapidjson::Value& member (const rapidjson::Value& v, const char* key)
{
    if (! v.IsObject() || ! v.HasMember (key))
        throw Error (std::string ("missing key ") + key);
    return v[key];
}

inline juce::String text (const rapidjson::Value& v, const char* key)
{
    const auto& m = member (v, key);
    return m.IsString() ? juce::String::fromUTF8 (m.GetString()) : juce::String();
}

// Every custom definition the page can use, by name: the page's own first, then those of the
// imported files in the order they are read (depth first), the first of a name winning.
class Definitions
{
public:
    explicit Definitions (const juce::File& pageFile)
    {
        auto page = readJson (pageFile);
        const auto& defs = member (member (page, "pageData"), "componentDefinitions");
        documents.push_back (std::make_unique<rapidjson::Document> (std::move (page)));
        add (defs, pageFile.getParentDirectory());
    }

    const rapidjson::Value* find (const juce::String& name) const
    {
        const auto it = table.find (name);
        return it != table.end() ? it->second : nullptr;
    }

    const rapidjson::Value& pageData() const { return (*documents.front())["pageData"]; }

private:
    void add (const rapidjson::Value& defs, const juce::File& folder)
    {
        if (defs.HasMember ("localComponentDefinitions"))
            for (const auto& entry : defs["localComponentDefinitions"].GetArray())
                table.emplace (text (entry, "key"), &member (entry, "value"));
        if (defs.HasMember ("importFiles"))
            for (const auto& entry : defs["importFiles"].GetArray())
            {
                const auto file = folder.getChildFile (juce::String::fromUTF8 (entry.GetString()));
                if (! visited.insert (file.getFullPathName()).second || ! file.existsAsFile())
                    continue;
                auto doc = readJson (file);
                documents.push_back (std::make_unique<rapidjson::Document> (std::move (doc)));
                add (member (*documents.back(), "componentDefinitions"), file.getParentDirectory());
            }
    }

    std::vector<std::unique_ptr<rapidjson::Document>> documents;
    std::map<juce::String, const rapidjson::Value*> table;
    std::set<juce::String> visited;
};

inline bool isBuiltInType (const juce::String& type)
{
    static const juce::StringArray types {
        "GuiButton",   "GuiComboBox", "Decorator",   "EditNumberSlider", "Image",           "Indicator", "GuiKnob",
        "Meter",       "Button",      "ComboBox",    "Envelope",         "EnvelopeOverlay", "Focus",     "Knob",
        "KnobOverlay", "Label",       "MenuOverlay", "NumericOverlay",   "Separator",       "Slider",    "TextEditOverlay"
    };
    return types.contains (type);
}

inline bool isOverlayType (const juce::String& type) { return type.endsWith ("Overlay") || type == "Focus"; }

// Every string value inside a JSON value (element names sit in many keys, per widget type).
inline void collectStrings (const rapidjson::Value& v, juce::StringArray& out)
{
    if (v.IsString())
        out.addIfNotAlreadyThere (juce::String::fromUTF8 (v.GetString()));
    else if (v.IsArray())
        for (const auto& e : v.GetArray())
            collectStrings (e, out);
    else if (v.IsObject())
        for (const auto& m : v.GetObject())
            collectStrings (m.value, out);
}

struct Placement
{
    juce::Point<float> origin; // unscaled, relative to the tab root's parent
    juce::Point<float> size;
    bool known = true, shown = true;
    int depth = 0;
};

inline juce::Rectangle<int> toWindow (juce::Rectangle<float> unscaled, float scale)
{
    return (unscaled * scale).getSmallestIntegerContainer().translated (0, presetStripHeight);
}

inline void walkDefinition (const Definitions& definitions, const rapidjson::Value& definition, const Placement& parent, float scale,
                            std::vector<Widget>& out, int nesting = 0)
{
    if (nesting > 32 || ! definition.HasMember ("componentsData"))
        return;
    for (const auto& c : definition["componentsData"].GetArray())
    {
        const auto& data = member (c, "componentData");
        const auto& bounds = member (c, "bounds");
        Widget w;
        w.name = text (data, "name");
        w.type = text (data, "type");
        w.overlay = isOverlayType (w.type);
        w.depth = parent.depth;
        if (data.HasMember ("data"))
        {
            collectStrings (data["data"], w.bindings);
            const auto& d = data["data"];
            w.fixedText = w.type == "Label" && d.IsObject() && d.HasMember ("type") && text (d, "type") == "Text";
        }
        for (const char* key : { "handle remapping", "map" })
            if (c.HasMember (key))
                collectStrings (c[key], w.bindings);

        const auto type = bounds.HasMember ("boundsType") ? text (bounds, "boundsType") : juce::String ("Absolute");
        Placement here;
        here.depth = parent.depth + 1;
        here.shown = parent.shown && (! bounds.HasMember ("whenVisible") || text (bounds, "whenVisible") != "WhenFocussed");
        here.known = parent.known && type != "Relative";
        if (type != "Relative")
        {
            auto r = parseRectangle (text (bounds, "bounds"));
            if (type == "Proportional")
                r = { r.getX() * parent.size.x, r.getY() * parent.size.y, r.getWidth() * parent.size.x, r.getHeight() * parent.size.y };
            here.origin = parent.origin + r.getPosition();
            here.size = { r.getWidth(), r.getHeight() };
            w.region = toWindow ({ here.origin.x, here.origin.y, here.size.x, here.size.y }, scale);
        }
        w.regionKnown = here.known;
        w.shownAlways = here.shown;
        out.push_back (w);

        if (! isBuiltInType (w.type))
            if (const auto* nested = definitions.find (w.type))
                walkDefinition (definitions, *nested, here, scale, out, nesting + 1);
    }
}

struct TabKey
{
    std::uint32_t index, subIndex;
    bool operator<(const TabKey& o) const { return index != o.index ? index < o.index : subIndex < o.subIndex; }
};

// The layout of an editor window for a page file drawn at a page scale.
inline PageLayout computeLayout (const juce::File& pageFile, float pageScale)
{
    const Definitions definitions (pageFile);
    const auto& page = definitions.pageData();

    struct Tab
    {
        juce::Rectangle<int> initial;
        float scale;
        juce::String component;
    };
    std::map<TabKey, Tab> tabs; // a later tab of the same index replaces an earlier one
    for (const auto& t : member (page, "tabs").GetArray())
    {
        const auto key = TabKey { (std::uint32_t) member (t, "fnKeyIndex").GetInt(), (std::uint32_t) member (t, "fnKeySubIndex").GetInt() };
        const auto version = member (t, "version").GetUint();
        Tab tab { { 0, 0, 1280, 628 }, 1.0f, {} };
        if (version >= 2)
        {
            const auto r = parseRectangle (text (t, "initialSize"));
            tab.initial = { (int) r.getX(), (int) r.getY(), (int) r.getWidth(), (int) r.getHeight() };
            tab.component = text (t, "componentName");
        }
        if (version >= 3)
            tab.scale = (float) member (t, "scale").GetDouble();
        tabs[key] = tab;
    }

    PageLayout layout;
    layout.numTabs = (int) tabs.size();
    int width = 0, height = 0;
    juce::Rectangle<int> first;
    for (const auto& [key, tab] : tabs)
    {
        const float s = tab.scale * pageScale;
        // The tab's container covers its root as drawn, from its own origin.
        auto drawn = tab.initial;
        if (s != 1.0f && s != 0.0f)
            drawn = (tab.initial.toFloat() * s).getSmallestIntegerContainer();
        const juce::Rectangle<int> container (width, 0, std::max (0, drawn.getRight()), std::max (0, drawn.getBottom()));
        if (first.isEmpty())
        {
            first = container;
            layout.firstTabRoot = drawn.translated (0, presetStripHeight);
            Placement root;
            root.origin = tab.initial.getPosition().toFloat();
            root.size = { (float) tab.initial.getWidth(), (float) tab.initial.getHeight() };
            if (const auto* definition = definitions.find (tab.component))
                walkDefinition (definitions, *definition, root, s == 0.0f ? 1.0f : s, layout.widgets);
        }
        width = container.getRight();
        height = std::max (height, container.getHeight());
    }
    const bool scrollBar = juce::Rectangle<int> (0, 0, width, height) != first;
    layout.windowWidth = first.getWidth();
    layout.windowHeight = height + (scrollBar ? scrollBarThickness : 0) + presetStripHeight;
    layout.presetBar = { (layout.windowWidth - presetBarWidth) / 2, presetBarTop, presetBarWidth, presetBarHeight };
    return layout;
}

// The drawn widgets that show an element (named by any of the names), outermost first: a group
// that binds it for its parts comes before the parts. Labels of fixed text do not count.
inline std::vector<const Widget*> widgetsShowing (const PageLayout& layout, const juce::StringArray& elementNames)
{
    std::vector<const Widget*> found;
    for (const auto& w : layout.widgets)
    {
        if (! w.shownAlways || w.overlay || ! w.regionKnown || w.fixedText)
            continue;
        for (const auto& name : elementNames)
            if (w.binds (name))
            {
                found.push_back (&w);
                break;
            }
    }
    return found;
}

inline const Widget* widgetBinding (const PageLayout& layout, const juce::StringArray& elementNames)
{
    const auto found = widgetsShowing (layout, elementNames);
    return found.empty() ? nullptr : found.front();
}

// The preset bar's combo box: the bar right of its 19-pixel step buttons.
inline juce::Rectangle<int> presetBox (const PageLayout& layout) { return layout.presetBar.withTrimmedLeft (19); }

// The first widget of one of the types inside a widget's subtree (the widget itself included).
inline const Widget* findInside (const PageLayout& layout, const Widget& outer, const juce::StringArray& types)
{
    const auto* begin = layout.widgets.data();
    const auto* end = begin + layout.widgets.size();
    for (const auto* w = &outer; w != end; ++w)
    {
        if (w != &outer && w->depth <= outer.depth)
            break;
        if (types.contains (w->type))
            return w;
    }
    return nullptr;
}

// The combo box of the first widget that shows the element ("Parameter/Named/Formant").
inline const Widget* comboBoxShowing (const PageLayout& layout, const juce::String& element)
{
    const auto* cell = widgetBinding (layout, { element });
    return cell != nullptr ? findInside (layout, *cell, { "GuiComboBox" }) : nullptr;
}

// The editor's background, where the page draws nothing.
inline const juce::Colour windowBackground (0xFF2D2F33);

// What a screenshot of the whole window shows otherwise than the page files say: the size; the
// strip above the page the window's background everywhere but on the preset bar; every widget
// shown from the start drawing something in its place, and those bound to a parameter more than a
// flat colour. Empty when it is as they say. Before its first paint, and while the page's images
// still load or the window manager still fits its frame, a window may look settled without it.
inline juce::String differencesFromThePage (const juce::Image& shot, const PageLayout& layout)
{
    if (shot.getWidth() != layout.windowWidth || shot.getHeight() != layout.windowHeight)
        return "size " + juce::String (shot.getWidth()) + "x" + juce::String (shot.getHeight()) + ", expected "
               + juce::String (layout.windowWidth) + "x" + juce::String (layout.windowHeight);

    juce::StringArray differences;
    juce::Rectangle<int> drawn;
    for (int y = 0; y < presetStripHeight; ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (shot.getPixelAt (x, y).getPixelARGB().getNativeARGB() != windowBackground.getPixelARGB().getNativeARGB())
                drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });
    if (! (layout.presetBar.expanded (1).contains (drawn) && drawn.contains (layout.presetBar.reduced (2))))
        differences.add ("preset bar drawn at " + drawn.toString() + ", expected " + layout.presetBar.toString());

    const juce::Rectangle<int> page (0, presetStripHeight, layout.windowWidth, layout.windowHeight - presetStripHeight);
    int checked = 0;
    for (const auto& w : layout.widgets)
    {
        const auto area = w.region.getIntersection (page);
        if (! w.shownAlways || w.overlay || ! w.regionKnown || area.isEmpty())
            continue;
        ++checked;
        const auto where = w.name + " (" + w.type + ") at " + area.toString();
        if (xwindow::pixelsDifferingFrom (shot, area, windowBackground) == 0)
            differences.add (where + " draws nothing");
        bool boundToParameter = false;
        for (const auto& b : w.bindings)
            boundToParameter = boundToParameter || b.startsWith ("Parameter");
        if (boundToParameter && xwindow::pixelsDifferingFrom (shot, area, shot.getPixelAt (area.getX(), area.getY())) == 0)
            differences.add (where + " is one flat colour");
    }
    if (checked == 0)
        differences.add ("no widget of the first tab lies in the window");
    return differences.joinIntoString ("; ");
}

} // namespace pageexpect
