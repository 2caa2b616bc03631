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

# Faults of Debian's JUCE that users meet are mended over its sources at configure time
# (cmake/juce-patches/README.md): the series there names the JUCE the patches are written for and
# lists them in the order they apply. The files they change are copied into the build tree (line
# endings made LF) and patched there, and the unity file is compiled from beside them, so that the
# patched copies are found before the originals and every other file still comes from Debian's copy.
include(${CMAKE_CURRENT_LIST_DIR}/JucePatches.cmake)
option(ORRINVALE_JUCE_ANY_VERSION "Apply the JUCE patches to another JUCE version than theirs (porting them)" OFF)
set(_orrinvale_juce_patches_dir ${PROJECT_SOURCE_DIR}/cmake/juce-patches)
set(_orrinvale_juce_patched_dir ${CMAKE_BINARY_DIR}/juce-patched)
find_program(ORRINVALE_PATCH patch REQUIRED)
orrinvale_juce_read_series(${_orrinvale_juce_patches_dir} _orrinvale_juce_patches_version _orrinvale_juce_patches)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_orrinvale_juce_patches_dir}/series)
orrinvale_juce_check_version(${JUCE_MODULES_DIR} ${_orrinvale_juce_patches_version} ${ORRINVALE_JUCE_ANY_VERSION}
    ${ORRINVALE_JUCE_MODULES_BASE} ${ORRINVALE_JUCE_MODULES_GUI} juce_audio_plugin_client)

# The source to compile for <module>/<unity>.cpp, patched when patches name it.
function(orrinvale_juce_unity_source module unity out)
    # Several targets compile the same unity file: it is patched once a configure.
    get_property(done GLOBAL PROPERTY _ORRINVALE_JUCE_PATCHED_${unity} SET)
    if(NOT done)
        orrinvale_juce_patch_unity(MODULES_DIR ${JUCE_MODULES_DIR} MODULE ${module} UNITY ${unity}
            PATCHES_DIR ${_orrinvale_juce_patches_dir} PATCHES ${_orrinvale_juce_patches}
            PATCH_PROGRAM ${ORRINVALE_PATCH} OUT_DIR ${_orrinvale_juce_patched_dir}/${unity}
            APPLIED applied INCLUDE_DIRS include_dirs)
        list(REMOVE_DUPLICATES include_dirs)
        set_property(GLOBAL PROPERTY _ORRINVALE_JUCE_PATCHED_${unity} "${include_dirs}")
        set_property(GLOBAL APPEND PROPERTY _ORRINVALE_JUCE_PATCHES_APPLIED ${applied})
        foreach(name IN LISTS applied)
            set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                ${_orrinvale_juce_patches_dir}/${name})
        endforeach()
    endif()
    if(NOT EXISTS ${_orrinvale_juce_patched_dir}/${unity})
        set(${out} ${JUCE_MODULES_DIR}/${module}/${unity}.cpp PARENT_SCOPE)
        return()
    endif()
    get_property(include_dirs GLOBAL PROPERTY _ORRINVALE_JUCE_PATCHED_${unity})
    # The files the patches leave alone come from Debian's copy.
    set(src ${_orrinvale_juce_patched_dir}/${unity}/${unity}.cpp)
    set_property(SOURCE ${src} APPEND PROPERTY INCLUDE_DIRECTORIES ${include_dirs})
    set(${out} ${src} PARENT_SCOPE)
endfunction()

# The include folders that reach <module>'s files as the patches of <unity>.cpp leave them: the
# patched copies first, then JUCE's folders their relative includes resolve from. For code of ours
# written against headers a patched unity file compiles (both format clients are written against
# the plug-in clients' utilities).
function(orrinvale_juce_patched_include_dirs module unity out)
    orrinvale_juce_unity_source(${module} ${unity} unused)
    get_property(dirs GLOBAL PROPERTY _ORRINVALE_JUCE_PATCHED_${unity})
    if(EXISTS ${_orrinvale_juce_patched_dir}/${unity})
        list(PREPEND dirs ${_orrinvale_juce_patched_dir}/${unity})
    endif()
    set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# A patch whose name begins with no unity file or module compiled here would be left out silently.
# Patched copies of a unity file this configure no longer compiles (a client replaced by our own)
# go, with the objects compiled from them: tools/check-patched-headers.py reads every object of the
# tree as the build's.
function(_orrinvale_juce_check_patches_applied)
    file(GLOB copies LIST_DIRECTORIES true ${_orrinvale_juce_patched_dir}/*)
    foreach(copy IN LISTS copies)
        get_filename_component(unity ${copy} NAME)
        get_property(compiled GLOBAL PROPERTY _ORRINVALE_JUCE_PATCHED_${unity} SET)
        if(IS_DIRECTORY ${copy} AND NOT compiled)
            file(REMOVE_RECURSE ${copy})
            file(GLOB_RECURSE objects ${CMAKE_BINARY_DIR}/*.o)
            list(FILTER objects INCLUDE REGEX "/juce-patched/${unity}/")
            if(objects)
                file(REMOVE ${objects})
            endif()
        endif()
    endforeach()
    get_property(applied GLOBAL PROPERTY _ORRINVALE_JUCE_PATCHES_APPLIED)
    foreach(name IN LISTS _orrinvale_juce_patches)
        if(NOT name IN_LIST applied)
            message(FATAL_ERROR "cmake/juce-patches/${name} applies to no JUCE unity file this build compiles: "
                                "its name must begin with one (juce_events-, juce_audio_plugin_client_utils-) "
                                "or with the module of several (juce_audio_plugin_client-)")
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _orrinvale_juce_check_patches_applied)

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
# The entry by which the copies of JUCE in one process (a program's own, the plug-ins' it loads)
# find each other's X error handler (juce_gui_basics-x11-gone-windows.patch): a program exports
# it too. Libraries list it in their export maps.
target_link_options(juce_gui INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-Wl,--export-dynamic-symbol=orrinvale_x_error_handler_link_v1>)
