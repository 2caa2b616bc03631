# The patches over Debian's JUCE (cmake/juce-patches/README.md): their series, the JUCE version
# they are written for, and the patched copies of a unity file's sources. Nothing here defines
# targets, so that tests/tools/test_juce_patches.py runs it in script mode on small fixtures.

# Reads <patches_dir>/series: the JUCE version the patches are written for ("juce-version x.y.z")
# and the patches in the order they apply, one a line. A patch file in the folder that the series
# does not list stops configure as well: it would otherwise be left out without a word.
function(orrinvale_juce_read_series patches_dir out_version out_patches)
    set(series ${patches_dir}/series)
    if(NOT EXISTS ${series})
        message(FATAL_ERROR "${series} is missing: it lists the JUCE patches in the order they apply")
    endif()
    file(STRINGS ${series} lines)
    set(version)
    set(patches)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        elseif(line MATCHES "^juce-version[ \t]+([0-9]+\\.[0-9]+\\.[0-9]+)$")
            if(version)
                message(FATAL_ERROR "${series} names the JUCE version twice")
            endif()
            set(version ${CMAKE_MATCH_1})
        elseif(line MATCHES "^[A-Za-z0-9_]+-[A-Za-z0-9_.-]+\\.patch$")
            if(line IN_LIST patches)
                message(FATAL_ERROR "${series} lists ${line} twice")
            endif()
            if(NOT EXISTS ${patches_dir}/${line})
                message(FATAL_ERROR "${series} lists ${line}, which is not in ${patches_dir}")
            endif()
            list(APPEND patches ${line})
        else()
            message(FATAL_ERROR "${series}: \"${line}\" is neither \"juce-version <x.y.z>\" nor a patch "
                                "named <unity file or module>-<what>.patch")
        endif()
    endforeach()
    if(NOT version)
        message(FATAL_ERROR "${series} names no JUCE version (a line \"juce-version <x.y.z>\")")
    endif()
    if(CMAKE_SCRIPT_MODE_FILE)
        file(GLOB present RELATIVE ${patches_dir} ${patches_dir}/*.patch)
    else()
        # A patch file added to the folder (a pull, a merge) re-runs configure, which then asks for
        # its line in the series.
        file(GLOB present RELATIVE ${patches_dir} CONFIGURE_DEPENDS ${patches_dir}/*.patch)
    endif()
    foreach(name IN LISTS present)
        if(NOT name IN_LIST patches)
            message(FATAL_ERROR "${patches_dir}/${name} is not listed in ${series}: add a line for it where "
                                "it applies, after the patches of the same file that it applies over")
        endif()
    endforeach()
    set(${out_version} ${version} PARENT_SCOPE)
    set(${out_patches} ${patches} PARENT_SCOPE)
endfunction()

# The version of the JUCE in <modules_dir>, from juce_core's standard header ("" if none is found).
function(orrinvale_juce_version modules_dir out)
    set(header ${modules_dir}/juce_core/system/juce_StandardHeader.h)
    set(${out} "" PARENT_SCOPE)
    if(NOT EXISTS ${header})
        return()
    endif()
    file(STRINGS ${header} defines REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER)[ \t]+[0-9]+")
    foreach(line IN LISTS defines)
        string(REGEX MATCH "^#define JUCE_([A-Z_]+)[ \t]+([0-9]+)" line "${line}")
        set(part_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endforeach()
    if(DEFINED part_MAJOR_VERSION AND DEFINED part_MINOR_VERSION AND DEFINED part_BUILDNUMBER)
        set(${out} ${part_MAJOR_VERSION}.${part_MINOR_VERSION}.${part_BUILDNUMBER} PARENT_SCOPE)
    endif()
endfunction()

# Stops configure unless the JUCE in <modules_dir> is <version>, as juce_core's standard header and
# the header ("version:") of each module in ARGN say. With <any_version> true another version is
# only warned about: someone porting the patches sees which of them still apply exactly.
function(orrinvale_juce_check_version modules_dir version any_version)
    orrinvale_juce_version(${modules_dir} found)
    if(NOT found)
        set(found "unknown (no version in ${modules_dir}/juce_core/system/juce_StandardHeader.h)")
    endif()
    set(where "The JUCE in ${modules_dir}")
    if(found STREQUAL version)
        foreach(module IN LISTS ARGN)
            set(header ${modules_dir}/${module}/${module}.h)
            if(NOT EXISTS ${header})
                message(FATAL_ERROR "${modules_dir} has no JUCE module ${module} (${header} is missing)")
            endif()
            file(STRINGS ${header} line REGEX "^[ \t]*version:[ \t]" LIMIT_COUNT 1)
            string(REGEX REPLACE "^[ \t]*version:[ \t]+([^ \t]*).*" "\\1" module_version "${line}")
            if(NOT module_version STREQUAL version)
                set(where "The JUCE module ${module} in ${modules_dir}")
                set(found "${module_version}")
                break()
            endif()
        endforeach()
    endif()
    if(found STREQUAL version)
        return()
    endif()
    string(CONCAT text "${where} is version ${found}; Orrinvale's patches over JUCE (cmake/juce-patches) are "
                       "written for JUCE ${version}.")
    if(any_version)
        message(WARNING "${text} ORRINVALE_JUCE_ANY_VERSION is on: each patch still has to apply exactly.")
    else()
        message(FATAL_ERROR "${text} Point JUCE_MODULES_DIR at JUCE ${version} (Debian's juce-modules-source-data, "
                            "installed by ./setup.sh), or, to port the patches, configure with "
                            "-DORRINVALE_JUCE_ANY_VERSION=ON (cmake/juce-patches/README.md, \"After a JUCE upgrade\").")
    endif()
endfunction()

# Copies <from> to <to> with its CRLF line endings made LF (JUCE's sources have CRLF; the patches LF).
function(_orrinvale_juce_copy_lf from to)
    file(READ ${from} text)
    string(REPLACE "\r" "" text "${text}")
    file(WRITE ${to} "${text}")
endfunction()

# Writes into OUT_DIR the sources of MODULE's unity file UNITY.cpp as the patches of PATCHES (the
# series, in order) that apply to it change them: the unity file as JUCE has it, each file a patch
# changes (line endings made LF), the module's header (likewise) when it includes a file a patch
# changes, and, with a <module>-*.patch, the files the unity file includes directly (likewise), so
# that their relative includes reach the patched copy. A patch applies to
# UNITY.cpp when its name begins with "UNITY-" or, for a unity file not named as its module,
# "MODULE-". The patches apply in a scratch folder, each exactly (no offset, no fuzz) or configure
# stops; then only the files whose text changed are written, and files no patch makes any more go,
# so that a configure that changes nothing rebuilds nothing.
# Sets APPLIED to the patches applied (none: OUT_DIR is removed) and INCLUDE_DIRS to the folders of
# JUCE the copies' own relative includes resolve from (the module's first).
function(orrinvale_juce_patch_unity)
    cmake_parse_arguments(ARG "" "MODULES_DIR;MODULE;UNITY;PATCHES_DIR;PATCH_PROGRAM;OUT_DIR;APPLIED;INCLUDE_DIRS"
                          "PATCHES" ${ARGN})
    set(source ${ARG_MODULES_DIR}/${ARG_MODULE})
    set(applied)
    set(module_patches FALSE)
    foreach(name IN LISTS ARG_PATCHES)
        string(REGEX MATCH "^[^-]+" prefix "${name}")
        if(prefix STREQUAL ARG_UNITY)
            list(APPEND applied ${name})
        elseif(prefix STREQUAL ARG_MODULE AND NOT ARG_MODULE STREQUAL ARG_UNITY)
            list(APPEND applied ${name})
            set(module_patches TRUE)
        endif()
    endforeach()
    set(${ARG_APPLIED} ${applied} PARENT_SCOPE)
    set(include_dirs ${source})
    if(NOT applied)
        file(REMOVE_RECURSE ${ARG_OUT_DIR})
        set(${ARG_INCLUDE_DIRS} ${include_dirs} PARENT_SCOPE)
        return()
    endif()

    set(scratch ${ARG_OUT_DIR}.patching)
    file(REMOVE_RECURSE ${scratch})
    file(MAKE_DIRECTORY ${scratch})
    file(COPY_FILE ${source}/${ARG_UNITY}.cpp ${scratch}/${ARG_UNITY}.cpp)
    set(lf_copies)
    if(module_patches)
        file(STRINGS ${source}/${ARG_UNITY}.cpp direct_includes REGEX "^#include \"[^\"]+\"")
        foreach(line IN LISTS direct_includes)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
            if(EXISTS ${source}/${included})
                get_filename_component(subdir ${scratch}/${included} DIRECTORY)
                file(MAKE_DIRECTORY ${subdir})
                _orrinvale_juce_copy_lf(${source}/${included} ${scratch}/${included})
                list(APPEND lf_copies ${included})
                get_filename_component(subdir ${included} DIRECTORY)
                list(APPEND include_dirs ${source}/${subdir})
            endif()
        endforeach()
    endif()

    foreach(name IN LISTS applied)
        set(patch ${ARG_PATCHES_DIR}/${name})
        file(STRINGS ${patch} new_names REGEX "^\\+\\+\\+ ")
        list(LENGTH new_names count)
        if(NOT count EQUAL 1)
            message(FATAL_ERROR "${patch} changes ${count} files: a patch changes exactly one JUCE file")
        endif()
        string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*" "\\1" target "${new_names}")
        if(NOT EXISTS ${source}/${target})
            message(FATAL_ERROR "${patch} changes ${ARG_MODULE}/${target}, which the JUCE in ${ARG_MODULES_DIR} "
                                "does not have")
        endif()
        # The patched file's own relative includes ("../utility/...") resolve from its JUCE folder.
        get_filename_component(subdir ${target} DIRECTORY)
        list(APPEND include_dirs ${source}/${subdir})
        if(NOT target IN_LIST lf_copies)
            get_filename_component(subdir ${scratch}/${target} DIRECTORY)
            file(MAKE_DIRECTORY ${subdir})
            _orrinvale_juce_copy_lf(${source}/${target} ${scratch}/${target})
            list(APPEND lf_copies ${target})
        endif()
        # A file the module's header includes is reached through that header, from JUCE's folder:
        # a copy of the header beside the unity file, whose include of it finds the copy first,
        # reaches the patched file instead. Every other file still includes JUCE's header.
        set(module_header ${ARG_MODULE}.h)
        if(NOT module_header IN_LIST lf_copies AND EXISTS ${source}/${module_header})
            file(STRINGS ${source}/${module_header} header_includes REGEX "^[ \t]*#[ \t]*include \"[^\"]+\"")
            foreach(line IN LISTS header_includes)
                string(REGEX REPLACE "^[ \t]*#[ \t]*include \"([^\"]+)\".*" "\\1" included "${line}")
                if(included STREQUAL target)
                    _orrinvale_juce_copy_lf(${source}/${module_header} ${scratch}/${module_header})
                    list(APPEND lf_copies ${module_header})
                    break()
                endif()
            endforeach()
        endif()
        execute_process(COMMAND ${ARG_PATCH_PROGRAM} -p1 --fuzz=0 --forward --batch --no-backup-if-mismatch
                                --reject-file=- -i ${patch}
                        WORKING_DIRECTORY ${scratch} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
        # Even with no fuzz, patch applies a hunk whose lines it finds elsewhere and only says so
        # ("Hunk #2 succeeded at 353 (offset -8 lines)"): anything said beyond the file's name refuses it.
        string(STRIP "${output}" said)
        if(failed OR NOT said STREQUAL "patching file ${target}")
            message(FATAL_ERROR "${patch} does not apply exactly to ${ARG_MODULE}/${target} of the JUCE in "
                                "${ARG_MODULES_DIR}, as the patches before it in the series leave that file. "
                                "Every hunk must apply at its own lines with its whole context: make the patch "
                                "again against that file (cmake/juce-patches/README.md, \"Adding a patch\"). "
                                "patch said:\n${output}")
        endif()
    endforeach()

    file(GLOB_RECURSE made RELATIVE ${scratch} ${scratch}/*)
    if(EXISTS ${ARG_OUT_DIR})
        file(GLOB_RECURSE kept RELATIVE ${ARG_OUT_DIR} ${ARG_OUT_DIR}/*)
        foreach(file IN LISTS kept)
            if(NOT file IN_LIST made)
                file(REMOVE ${ARG_OUT_DIR}/${file})
            endif()
        endforeach()
    endif()
    foreach(file IN LISTS made)
        get_filename_component(subdir ${ARG_OUT_DIR}/${file} DIRECTORY)
        file(MAKE_DIRECTORY ${subdir})
        file(COPY_FILE ${scratch}/${file} ${ARG_OUT_DIR}/${file} ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE ${scratch})
    set(${ARG_INCLUDE_DIRS} ${include_dirs} PARENT_SCOPE)
endfunction()
