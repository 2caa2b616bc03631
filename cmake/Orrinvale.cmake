# Project-wide helpers for our own targets.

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

# orrinvale_tests(<folder> DEPENDS libs... [PATTERN globs...] [JUCE] [SANITIZED]) : every test_*.cpp
# (or file matching PATTERN) in the calling folder becomes one GoogleTest executable; its tests are registered as <folder>.<Suite>.<Case>.
# JUCE selects the test main that owns a JUCE GUI initialiser. SANITIZED puts the folder's tests
# in the AddressSanitizer/UBSan run (label "sanitized"); files named test_*_stress.cpp also go to
# the ThreadSanitizer run (label "concurrency"). WINDOW runs the executables (and their test
# discovery) inside a private X server with a window manager, for tests that need real windows.
add_custom_target(orrinvale_sanitized_tests)
add_custom_target(orrinvale_concurrency_tests)
# One regular expression (not a list): gtest_discover_tests would cut a list at its first item.
set(ORRINVALE_TEST_FAIL_REGEX
    "JUCE Assertion failure|Leaked objects detected|runtime error:|AddressSanitizer|LeakSanitizer|ThreadSanitizer")
function(orrinvale_tests folder)
    cmake_parse_arguments(ARG "JUCE;SANITIZED;WINDOW" "" "DEPENDS;PATTERN" ${ARGN})
    if(NOT ARG_PATTERN)
        set(ARG_PATTERN test_*.cpp)
    endif()
    set(tests)
    foreach(p IN LISTS ARG_PATTERN)
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${p})
        list(APPEND tests ${found})
    endforeach()
    foreach(src IN LISTS tests)
        get_filename_component(stem ${src} NAME_WE)
        set(exe ${folder}_${stem})
        add_executable(${exe} ${src})
        target_link_libraries(${exe} PRIVATE ${ARG_DEPENDS} GTest::gmock)
        if(ARG_JUCE)
            target_link_libraries(${exe} PRIVATE orrinvale_test_main_juce)
            target_precompile_headers(${exe} REUSE_FROM orrinvale_test_pch_juce)
        else()
            target_link_libraries(${exe} PRIVATE orrinvale_test_main)
            target_precompile_headers(${exe} REUSE_FROM orrinvale_test_pch)
        endif()
        # The reused headers were compiled as position-independent library code.
        set_target_properties(${exe} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        target_compile_options(${exe} PRIVATE -fPIC -Winvalid-pch)
        target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
        orrinvale_warnings(${exe})
        set(labels ${folder})
        if(ARG_SANITIZED)
            list(APPEND labels sanitized)
            add_dependencies(orrinvale_sanitized_tests ${exe})
        endif()
        if(stem MATCHES "_stress$")
            list(APPEND labels concurrency)
            add_dependencies(orrinvale_concurrency_tests ${exe})
        endif()
        if(ARG_WINDOW)
            set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/with-display.sh)
            list(APPEND labels window)
        endif()
        # One label naming every group (ctest -L matches by regular expression).
        string(REPLACE ";" "+" labels "${labels}")
        gtest_discover_tests(${exe}
            TEST_PREFIX "${folder}."
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES FAIL_REGULAR_EXPRESSION "${ORRINVALE_TEST_FAIL_REGEX}" TIMEOUT 300 LABELS "${labels}")
    endforeach()
endfunction()
