# Plug-in format targets, each from our own client: VST3 (plugin/vst3) and VST2 (plugin/vst2).

# The VST2 ABI: Debian's fst-dev header under our corrections (platform/vst2). fst announces
# what it has not verified with #warning, which no pragma silences; hence -Wno-cpp.
add_library(orrinvale_vst2_abi INTERFACE)
target_include_directories(orrinvale_vst2_abi BEFORE INTERFACE ${PROJECT_SOURCE_DIR}/platform/vst2)
target_compile_options(orrinvale_vst2_abi INTERFACE -Wno-cpp)

# Each format's entry points, the only symbols its library exports (exports-<format>.map).
set(_orrinvale_plugin_exports_dir ${CMAKE_CURRENT_LIST_DIR})

# Our VST2 client, compiled into each VST2 module with that plug-in's JucePlugin_* settings, and
# what it shares with the VST3 client: the editor's embedding and the module's JUCE runtime.
set(_orrinvale_vst2_client_sources
    ${PROJECT_SOURCE_DIR}/plugin/EmbeddedEditor.cpp
    ${PROJECT_SOURCE_DIR}/plugin/ModuleRuntime.cpp
    ${PROJECT_SOURCE_DIR}/plugin/vst2/Vst2Client.cpp
    ${PROJECT_SOURCE_DIR}/plugin/vst2/Vst2Editor.cpp
    ${PROJECT_SOURCE_DIR}/plugin/vst2/Vst2Entry.cpp
    ${PROJECT_SOURCE_DIR}/plugin/vst2/Vst2Processing.cpp)

# Our VST3 client (plugin/vst3), compiled into each VST3 module with that plug-in's JucePlugin_*
# settings. Its editor view is an object library of its own (orrinvale_vst3_view,
# plugin/vst3/Vst3View.cpp), compiled apart from the rest and linked in.
set(_orrinvale_vst3_client_sources
    ${PROJECT_SOURCE_DIR}/plugin/ModuleRuntime.cpp
    ${PROJECT_SOURCE_DIR}/plugin/vst3/Vst3Component.cpp
    ${PROJECT_SOURCE_DIR}/plugin/vst3/Vst3Controller.cpp
    ${PROJECT_SOURCE_DIR}/plugin/vst3/Vst3Entry.cpp
    ${PROJECT_SOURCE_DIR}/plugin/vst3/Vst3Instance.cpp
    ${PROJECT_SOURCE_DIR}/plugin/vst3/Vst3Processing.cpp)

# Four-character code as the 32-bit integer JUCE expects (first character most significant).
function(_orrinvale_fourcc out code)
    string(LENGTH "${code}" len)
    if(NOT len EQUAL 4)
        message(FATAL_ERROR "A four-character code is needed, got '${code}'")
    endif()
    set(value 0)
    foreach(i RANGE 0 3)
        string(SUBSTRING "${code}" ${i} 1 ch)
        string(HEX "${ch}" hex)
        math(EXPR value "(${value} << 8) | 0x${hex}")
    endforeach()
    math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
    set(${out} ${value} PARENT_SCOPE)
endfunction()

# orrinvale_add_plugin(<target>
#     PROCESSOR_TARGET <lib>          static library that defines createPluginFilter()
#     NAME <name>                     plug-in name, also the file name of both formats
#     MANUFACTURER <name>  PLUGIN_CODE <4cc>  MANUFACTURER_CODE <4cc>
#     [DESCRIPTION <text>] [VERSION <a.b.c[.d]>] [VST3_CATEGORIES <a|b>]
#     [IS_SYNTH] [NEEDS_MIDI_INPUT] [NEEDS_MIDI_OUTPUT]
#     [FORMATS VST3 VST2] [OUTPUT_DIR <dir>])
#
# Makes <target>_VST3 (<dir>/<name>.vst3/Contents/x86_64-linux/<name>.so) and <target>_VST2
# (<dir>/<name>.so), and sets <target>_VST3_BUNDLE and <target>_VST2_FILE in the caller.
function(orrinvale_add_plugin target)
    cmake_parse_arguments(ARG "IS_SYNTH;NEEDS_MIDI_INPUT;NEEDS_MIDI_OUTPUT"
        "PROCESSOR_TARGET;NAME;MANUFACTURER;PLUGIN_CODE;MANUFACTURER_CODE;DESCRIPTION;VERSION;VST3_CATEGORIES;OUTPUT_DIR"
        "FORMATS" ${ARGN})
    foreach(required PROCESSOR_TARGET NAME MANUFACTURER PLUGIN_CODE MANUFACTURER_CODE)
        if(NOT ARG_${required})
            message(FATAL_ERROR "orrinvale_add_plugin(${target}): ${required} is required")
        endif()
    endforeach()
    if(NOT ARG_FORMATS)
        set(ARG_FORMATS VST3 VST2)
    endif()
    if(NOT ARG_DESCRIPTION)
        set(ARG_DESCRIPTION "${ARG_NAME}")
    endif()
    if(NOT ARG_VERSION)
        set(ARG_VERSION 1.0.0)
    endif()
    if(NOT ARG_OUTPUT_DIR)
        set(ARG_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    if(NOT ARG_VST3_CATEGORIES)
        if(ARG_IS_SYNTH)
            set(ARG_VST3_CATEGORIES "Instrument|Synth")
        else()
            set(ARG_VST3_CATEGORIES "Fx")
        endif()
    endif()

    _orrinvale_fourcc(plugin_code ${ARG_PLUGIN_CODE})
    _orrinvale_fourcc(manufacturer_code ${ARG_MANUFACTURER_CODE})
    # JUCE packs major.minor.patch into one integer; a fourth part only shows in the string.
    string(REPLACE "." ";" version_parts "${ARG_VERSION}")
    list(APPEND version_parts 0 0 0)
    list(GET version_parts 0 v_major)
    list(GET version_parts 1 v_minor)
    list(GET version_parts 2 v_patch)
    math(EXPR version_code "(${v_major} << 16) | (${v_minor} << 8) | ${v_patch}" OUTPUT_FORMAT HEXADECIMAL)

    macro(_orrinvale_plugin_flag var name)
        if(ARG_${name})
            set(${var} 1)
        else()
            set(${var} 0)
        endif()
    endmacro()
    _orrinvale_plugin_flag(is_synth IS_SYNTH)
    _orrinvale_plugin_flag(wants_midi NEEDS_MIDI_INPUT)
    _orrinvale_plugin_flag(makes_midi NEEDS_MIDI_OUTPUT)
    if(is_synth)
        set(vst2_category kPlugCategSynth)
    else()
        set(vst2_category kPlugCategEffect)
    endif()

    set(common_defs
        JucePlugin_Name="${ARG_NAME}"
        JucePlugin_Desc="${ARG_DESCRIPTION}"
        JucePlugin_Manufacturer="${ARG_MANUFACTURER}"
        JucePlugin_ManufacturerWebsite=""
        JucePlugin_ManufacturerEmail=""
        JucePlugin_ManufacturerCode=${manufacturer_code}
        JucePlugin_PluginCode=${plugin_code}
        JucePlugin_IsSynth=${is_synth}
        JucePlugin_WantsMidiInput=${wants_midi}
        JucePlugin_ProducesMidiOutput=${makes_midi}
        JucePlugin_IsMidiEffect=0
        JucePlugin_EditorRequiresKeyboardFocus=0
        JucePlugin_VersionCode=${version_code}
        JucePlugin_VersionString="${ARG_VERSION}"
        JucePlugin_VSTUniqueID=JucePlugin_PluginCode
        JucePlugin_VSTCategory=${vst2_category}
        JucePlugin_VSTNumMidiInputs=16
        JucePlugin_VSTNumMidiOutputs=16
        JucePlugin_Vst3Category="${ARG_VST3_CATEGORIES}"
        JucePlugin_Enable_ARA=0
        JucePlugin_Build_AU=0
        JucePlugin_Build_AUv3=0
        JucePlugin_Build_AAX=0
        JucePlugin_Build_RTAS=0
        JucePlugin_Build_Standalone=0
        JucePlugin_Build_LV2=0
        JucePlugin_Build_Unity=0
        JUCE_MODULE_AVAILABLE_juce_audio_plugin_client=1)

    # Both clients are written against the plug-in clients' utilities as our patches leave them
    # (the message thread, the host-driven event loop), and compile those utilities themselves.
    orrinvale_juce_unity_source(juce_audio_plugin_client juce_audio_plugin_client_utils client_utils)
    orrinvale_juce_patched_include_dirs(juce_audio_plugin_client juce_audio_plugin_client_utils client_includes)
    foreach(format IN LISTS ARG_FORMATS)
        set(t ${target}_${format})
        if(format STREQUAL "VST3")
            # Our own client (plugin/vst3) over the VST3 interface headers only.
            add_library(${t} MODULE ${_orrinvale_vst3_client_sources} ${client_utils})
            target_compile_definitions(${t} PRIVATE ${common_defs} JucePlugin_Build_VST3=1 JucePlugin_Build_VST=0)
            target_link_libraries(${t} PRIVATE core platform orrinvale_vst3_view)
            set(bundle ${ARG_OUTPUT_DIR}/${ARG_NAME}.vst3)
            set_target_properties(${t} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/x86_64-linux)
            set(${target}_VST3_BUNDLE ${bundle} PARENT_SCOPE)
        elseif(format STREQUAL "VST2")
            # Our own client (plugin/vst2) over the VST2 ABI.
            add_library(${t} MODULE ${_orrinvale_vst2_client_sources} ${client_utils})
            target_compile_definitions(${t} PRIVATE ${common_defs} JucePlugin_Build_VST3=0 JucePlugin_Build_VST=1)
            target_link_libraries(${t} PRIVATE orrinvale_vst2_abi core)
            set_target_properties(${t} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
            set(${target}_VST2_FILE ${ARG_OUTPUT_DIR}/${ARG_NAME}.so PARENT_SCOPE)
        else()
            message(FATAL_ERROR "orrinvale_add_plugin(${target}): unknown format ${format}")
        endif()
        target_include_directories(${t} SYSTEM BEFORE PRIVATE ${client_includes})
        target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR})
        orrinvale_warnings(${t})
        # JUCE's own utilities are not ours to keep warning-free.
        set_source_files_properties(${client_utils} TARGET_DIRECTORY ${t} PROPERTIES COMPILE_OPTIONS -w)
        set_target_properties(${t} PROPERTIES
            PREFIX ""
            OUTPUT_NAME ${ARG_NAME}
            CXX_VISIBILITY_PRESET hidden
            VISIBILITY_INLINES_HIDDEN ON
            POSITION_INDEPENDENT_CODE ON)
        # The processor library provides createPluginFilter, which the clients call.
        target_link_libraries(${t} PRIVATE ${ARG_PROCESSOR_TARGET} juce_gui)
        string(TOLOWER ${format} lower_format)
        set(exports ${_orrinvale_plugin_exports_dir}/exports-${lower_format}.map)
        target_link_options(${t} PRIVATE -Wl,--no-undefined -Wl,--version-script=${exports})
        set_property(TARGET ${t} APPEND PROPERTY LINK_DEPENDS ${exports})
    endforeach()
endfunction()
