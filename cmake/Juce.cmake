# JUCE from Debian's juce-modules-source-data, compiled once from its module unity files.
# Two static libraries so that the DSP subsystems can link JUCE without its GUI modules:
#   juce_base: core, events, data_structures, audio_basics
#   juce_gui:  graphics, gui_basics, gui_extra, audio_processors (links juce_base)
set(JUCE_MODULES_DIR /usr/share/juce/modules CACHE PATH "JUCE modules folder")
if(NOT EXISTS ${JUCE_MODULES_DIR}/juce_core/juce_core.cpp)
    message(FATAL_ERROR "JUCE modules not found in ${JUCE_MODULES_DIR}: run ./setup.sh (juce-modules-source-data)")
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(JUCE_DEPS REQUIRED IMPORTED_TARGET freetype2 libpng libjpeg zlib)
find_package(Threads REQUIRED)

set(ORRINVALE_JUCE_MODULES_BASE juce_core juce_events juce_data_structures juce_audio_basics)
set(ORRINVALE_JUCE_MODULES_GUI juce_graphics juce_gui_basics juce_gui_extra juce_audio_processors)

add_library(juce_settings INTERFACE)
target_include_directories(juce_settings SYSTEM INTERFACE
    ${JUCE_MODULES_DIR}
    ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
target_compile_definitions(juce_settings INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_LOG_ASSERTIONS=1
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
foreach(m IN LISTS ORRINVALE_JUCE_MODULES_BASE ORRINVALE_JUCE_MODULES_GUI)
    target_compile_definitions(juce_settings INTERFACE JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()

# Faults of Debian's JUCE that users meet are mended over its sources at configure time: each
# patch cmake/juce-patches/<unity>-*.patch changes one file of the module whose unity file is
# <unity>.cpp; the file is copied into the build tree (line endings made LF) and patched there,
# and the unity file is compiled from beside it, so that the patched copy is found before the
# original and every other file still comes from Debian's copy. A patch named
# <module>-*.patch changes a file that several unity files of the module include (a header the
# plug-in wrappers share): it applies to each of them, and the files a unity file includes
# directly are copied beside it unchanged, so that their relative includes reach the patched copy.
set(_orrinvale_juce_patched_dir ${CMAKE_BINARY_DIR}/juce-patched)
find_program(ORRINVALE_PATCH patch REQUIRED)

# The source to compile for <module>/<unity>.cpp, patched when patches name it.
function(orrinvale_juce_unity_source module unity out)
    # CONFIGURE_DEPENDS: a patch added to the folder (a pull, a merge) re-runs configure, which
    # applies it; without it an existing build folder would go on compiling JUCE unpatched.
    file(GLOB patches CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/juce-patches/${unity}-*.patch)
    set(module_patches)
    if(NOT module STREQUAL unity)
        file(GLOB module_patches CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/juce-patches/${module}-*.patch)
    endif()
    list(APPEND patches ${module_patches})
    if(NOT patches)
        set(${out} ${JUCE_MODULES_DIR}/${module}/${unity}.cpp PARENT_SCOPE)
        return()
    endif()
    set(dir ${_orrinvale_juce_patched_dir}/${unity})
    set(include_dirs)
    file(REMOVE_RECURSE ${dir})
    file(COPY ${JUCE_MODULES_DIR}/${module}/${unity}.cpp DESTINATION ${dir})
    if(module_patches)
        file(STRINGS ${JUCE_MODULES_DIR}/${module}/${unity}.cpp direct_includes REGEX "^#include \"[^\"]+\"")
        foreach(line IN LISTS direct_includes)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
            if(EXISTS ${JUCE_MODULES_DIR}/${module}/${included})
                file(READ ${JUCE_MODULES_DIR}/${module}/${included} text)
                string(REPLACE "\r" "" text "${text}")
                file(WRITE ${dir}/${included} "${text}")
                get_filename_component(subdir ${included} DIRECTORY)
                list(APPEND include_dirs ${JUCE_MODULES_DIR}/${module}/${subdir})
            endif()
        endforeach()
    endif()
    foreach(patch IN LISTS patches)
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patch})
        file(STRINGS ${patch} target REGEX "^\\+\\+\\+ " LIMIT_COUNT 1)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*" "\\1" target "${target}")
        # The patched file's own relative includes ("../utility/...") resolve from its original folder.
        get_filename_component(subdir ${target} DIRECTORY)
        list(APPEND include_dirs ${JUCE_MODULES_DIR}/${module}/${subdir})
        if(NOT EXISTS ${dir}/${target})
            file(READ ${JUCE_MODULES_DIR}/${module}/${target} text)
            string(REPLACE "\r" "" text "${text}")
            file(WRITE ${dir}/${target} "${text}")
        endif()
        execute_process(COMMAND ${ORRINVALE_PATCH} -p1 --forward --no-backup-if-mismatch -i ${patch}
                        WORKING_DIRECTORY ${dir} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(failed)
            message(FATAL_ERROR "${patch} does not apply to ${JUCE_MODULES_DIR}/${module}/${target}:\n${output}")
        endif()
    endforeach()
    # The files the patches leave alone come from Debian's copy.
    set_property(SOURCE ${dir}/${unity}.cpp APPEND PROPERTY INCLUDE_DIRECTORIES ${JUCE_MODULES_DIR}/${module} ${include_dirs})
    set(${out} ${dir}/${unity}.cpp PARENT_SCOPE)
endfunction()

function(_orrinvale_juce_lib name)
    set(srcs)
    foreach(m IN LISTS ARGN)
        orrinvale_juce_unity_source(${m} ${m} src)
        list(APPEND srcs ${src})
    endforeach()
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC juce_settings)
    # JUCE's own code is not ours to keep warning-free.
    target_compile_options(${name} PRIVATE -w)
endfunction()

_orrinvale_juce_lib(juce_base ${ORRINVALE_JUCE_MODULES_BASE})
target_link_libraries(juce_base PUBLIC PkgConfig::JUCE_DEPS Threads::Threads ${CMAKE_DL_LIBS} rt)

_orrinvale_juce_lib(juce_gui ${ORRINVALE_JUCE_MODULES_GUI})
# VST2 hosting reads the VST2 ABI through fst-dev and our corrections (platform/vst2), which
# must be found before any other pluginterfaces/vst2.x on the system.
target_include_directories(juce_gui BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/platform/vst2)
target_link_libraries(juce_gui PUBLIC juce_base)
