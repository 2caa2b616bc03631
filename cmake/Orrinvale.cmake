# Project-wide helpers for our own targets.

include(${CMAKE_CURRENT_LIST_DIR}/TestBatch.cmake)

# Warnings kept at zero in our own code.
function(orrinvale_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# orrinvale_library(<name> [SOURCES...]) : one static library per subsystem folder, sources
# taken from the folder's own .cpp files unless given.
function(orrinvale_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    orrinvale_warnings(${name})
endfunction()

# orrinvale_tests(<folder> DEPENDS libs... [PATTERN globs...] [NAME exe] [JUCE] [SANITIZED] [WINDOW] [RELEASE]) : the
# test_*.cpp files (or files matching PATTERN) of the calling folder become one GoogleTest
# executable (<folder>_tests unless NAME is given), each test registered as <folder>.<Suite>.<Case>
# and run in batches of one process (TestBatch.cmake); ISOLATED names the cases (gtest filter
# patterns) that need a process of their own, BATCH_SIZE the cases per batch process where
# ORRINVALE_TEST_BATCH_SIZE would make one batch too long. One executable per folder rather than
# per file: every test executable links the subsystems statically, and one per file filled a CI
# disk. Files named
# test_*_stress.cpp stay executables of their own: they also go to the ThreadSanitizer run
# (label "concurrency"). JUCE selects the test main that owns a JUCE GUI initialiser. SANITIZED
# puts the tests in the AddressSanitizer/UBSan run (label "sanitized"). WINDOW runs the executable
# (and its test discovery) inside a private X server with a window manager, for tests that need
# real windows; its executable is <folder>_window_tests unless NAME is given. RELEASE puts the
# tests in the run on the Release build (label "release"): what loads the built plug-ins and
# unloads them again, on the libraries as the product ships them.
add_custom_target(orrinvale_sanitized_tests)
add_custom_target(orrinvale_concurrency_tests)
add_custom_target(orrinvale_release_tests)
# Every test program: a tree whose default target leaves the tests out (test.sh's Release tree)
# builds them with it, so that they compile with that tree's warnings as errors too.
add_custom_target(orrinvale_all_tests)
# One regular expression (not a list): gtest_discover_tests would cut a list at its first item.
set(ORRINVALE_TEST_FAIL_REGEX
    "JUCE Assertion failure|Leaked objects detected|runtime error:|AddressSanitizer|LeakSanitizer|ThreadSanitizer")

# The compile settings of test code: the precompiled headers (with JUCE's or without), our
# include paths and warnings.
function(_orrinvale_test_compile_settings target juce)
    if(juce)
        target_precompile_headers(${target} REUSE_FROM orrinvale_test_pch_juce)
    else()
        target_precompile_headers(${target} REUSE_FROM orrinvale_test_pch)
    endif()
    # The reused headers were compiled as position-independent library code.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE -fPIC -Winvalid-pch)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    orrinvale_warnings(${target})
endfunction()

function(_orrinvale_test_executable folder exe juce sanitized concurrency window release sources depends isolated batch_size)
    add_executable(${exe} ${sources})
    add_dependencies(orrinvale_all_tests ${exe})
    target_link_libraries(${exe} PRIVATE ${depends} GTest::gmock orrinvale_allocation_counter)
    if(juce)
        target_link_libraries(${exe} PRIVATE orrinvale_test_main_juce)
    else()
        target_link_libraries(${exe} PRIVATE orrinvale_test_main)
    endif()
    _orrinvale_test_compile_settings(${exe} "${juce}")
    # Every test is a process of its own, and a position-independent executable of this size spends
    # a large part of its start-up applying several hundred thousand relocations. ThreadSanitizer
    # needs position-independent executables.
    if(NOT ORRINVALE_SANITIZE MATCHES "thread")
        target_link_options(${exe} PRIVATE -no-pie)
    endif()
    set(labels ${folder})
    if(sanitized)
        list(APPEND labels sanitized)
        add_dependencies(orrinvale_sanitized_tests ${exe})
    endif()
    if(concurrency)
        list(APPEND labels concurrency)
        add_dependencies(orrinvale_concurrency_tests ${exe})
    endif()
    if(window)
        set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/with-display.sh)
        list(APPEND labels window)
    endif()
    if(release)
        list(APPEND labels release)
        add_dependencies(orrinvale_release_tests ${exe})
    endif()
    # One label naming every group (ctest -L matches by regular expression).
    string(REPLACE ";" "+" labels "${labels}")
    # Window and concurrency executables keep a process per case: the former each start their own
    # X server, the latter are few and long.
    if(ORRINVALE_TEST_BATCH AND NOT window AND NOT concurrency)
        orrinvale_discover_batched_tests(${exe} PREFIX "${folder}." LABELS "${labels}"
            FAIL_REGEX "${ORRINVALE_TEST_FAIL_REGEX}" TIMEOUT 300 BATCH_SIZE "${batch_size}" ISOLATED ${isolated})
        return()
    endif()
    gtest_discover_tests(${exe}
        TEST_PREFIX "${folder}."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES FAIL_REGULAR_EXPRESSION "${ORRINVALE_TEST_FAIL_REGEX}" TIMEOUT 1800 LABELS "${labels}")
endfunction()

function(orrinvale_tests folder)
    cmake_parse_arguments(ARG "JUCE;SANITIZED;WINDOW;RELEASE" "NAME;BATCH_SIZE" "DEPENDS;PATTERN;ISOLATED" ${ARGN})
    if(NOT ARG_PATTERN)
        set(ARG_PATTERN test_*.cpp)
    endif()
    if(NOT ARG_NAME AND ARG_WINDOW)
        set(ARG_NAME ${folder}_window_tests)
    elseif(NOT ARG_NAME)
        set(ARG_NAME ${folder}_tests)
    endif()
    set(tests)
    foreach(p IN LISTS ARG_PATTERN)
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${p})
        list(APPEND tests ${found})
    endforeach()
    set(unit)
    foreach(src IN LISTS tests)
        get_filename_component(stem ${src} NAME_WE)
        if(stem MATCHES "_stress$")
            _orrinvale_test_executable(${folder} ${folder}_${stem} "${ARG_JUCE}" "${ARG_SANITIZED}" ON
                "${ARG_WINDOW}" "${ARG_RELEASE}" "${src}" "${ARG_DEPENDS}" "" "")
        else()
            list(APPEND unit ${src})
        endif()
    endforeach()
    if(unit)
        _orrinvale_test_executable(${folder} ${ARG_NAME} "${ARG_JUCE}" "${ARG_SANITIZED}" OFF
            "${ARG_WINDOW}" "${ARG_RELEASE}" "${unit}" "${ARG_DEPENDS}" "${ARG_ISOLATED}" "${ARG_BATCH_SIZE}")
    endif()
endfunction()

# orrinvale_test_library(<name> SOURCES... [DEPENDS libs...] [JUCE]) : code several test executables
# of a folder share, compiled once into a static library with the tests' own settings (the
# sanitizer trees' flags are the whole tree's, so it is built as the tests that link it are).
function(orrinvale_test_library name)
    cmake_parse_arguments(ARG "JUCE" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} GTest::gmock)
    if(ARG_JUCE)
        target_link_libraries(${name} PUBLIC juce_gui)
    endif()
    _orrinvale_test_compile_settings(${name} "${ARG_JUCE}")
endfunction()

# orrinvale_tests_load_vst3(<exe> <macro> <plug-in target> [<macro> <plug-in target>...]) : a test
# program that loads VST3 bundles made by orrinvale_add_plugin gets each bundle's path as <macro>
# (a C string), and builds after them.
function(orrinvale_tests_load_vst3 exe)
    set(pairs ${ARGN})
    while(pairs)
        list(POP_FRONT pairs macro plugin)
        set(bundle ${${plugin}_VST3_BUNDLE})
        # Set in the directory that made the plug-in; elsewhere read from where it is built.
        if(NOT bundle)
            get_target_property(bundle ${plugin}_VST3 LIBRARY_OUTPUT_DIRECTORY)
            string(REGEX REPLACE "/Contents/[^/]+$" "" bundle "${bundle}")
        endif()
        add_dependencies(${exe} ${plugin}_VST3)
        target_compile_definitions(${exe} PRIVATE ${macro}="${bundle}")
    endwhile()
endfunction()
