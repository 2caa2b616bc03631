# Batched test runs: the cases of one GoogleTest executable run together in a few processes (shards)
# instead of one process each, while every case keeps its own ctest entry <folder>.<Suite>.<Case>
# and its own result. Starting a test process costs a fraction of a second (relocations, JUCE's
# start-up, and under the sanitizers shadow memory and the leak check at exit); many cases cost
# a few milliseconds.
#
# Per executable ctest gets:
#   <folder>.<exe>.Batch<k>  fixture set-up: runs shard k of the cases in one process (run-batch.sh)
#   <folder>.<Suite>.<Case>  reports the case from its batch, or runs it alone (run-case.sh)
#   <folder>.<exe>.AtExit    fixture clean-up: what the batches printed outside every case
# Being fixtures, `ctest -R`, `-L` and `--rerun-failed` bring in the batches they need.
# ORRINVALE_NO_BATCH=1 at test time runs every case in its own process instead.

option(ORRINVALE_TEST_BATCH "Run the cases of each test executable in batches of one process" ON)
set(ORRINVALE_TEST_BATCH_SIZE 40 CACHE STRING "Cases per batch process (at most)")
# One batch process's limit, in seconds; on reaching it the cases without a result run alone.
set(ORRINVALE_TEST_BATCH_TIMEOUT 900 CACHE STRING "Seconds one batch process may take")

set(_orrinvale_test_batch_dir ${CMAKE_CURRENT_LIST_DIR}/testbatch)

# orrinvale_discover_batched_tests(<target> PREFIX <p> LABELS <l> FAIL_REGEX <r> TIMEOUT <s>
#                                  [BATCH_SIZE <n>] [ISOLATED <gtest patterns...>])
# ISOLATED cases (gtest filter patterns, e.g. Suite.*) keep a process of their own: they leave
# process-wide state behind or need a fresh process.
function(orrinvale_discover_batched_tests target)
    cmake_parse_arguments(ARG "" "PREFIX;LABELS;FAIL_REGEX;TIMEOUT;BATCH_SIZE" "ISOLATED" ${ARGN})
    if(NOT ARG_BATCH_SIZE)
        set(ARG_BATCH_SIZE ${ORRINVALE_TEST_BATCH_SIZE})
    endif()
    set(exe "$<TARGET_FILE:${target}>")
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    set(include_file "${base}_include.cmake")
    set(tests_file "${base}_tests.cmake")
    set(fixture "${ARG_PREFIX}${target}.batch")
    set(properties FAIL_REGULAR_EXPRESSION "${ARG_FAIL_REGEX}" TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")

    # The isolated patterns as one gtest filter (for the batch to leave out) and as one regular
    # expression over the ctest names (for those entries to need no batch).
    string(REPLACE ";" ":" excluded "${ARG_ISOLATED}")
    set(isolated_regex "")
    foreach(pattern IN LISTS ARG_ISOLATED)
        string(REPLACE "." "\\." re "${pattern}")
        string(REPLACE "*" ".*" re "${re}")
        string(REPLACE "?" "." re "${re}")
        string(REPLACE "." "\\." prefix_re "${ARG_PREFIX}")
        list(APPEND isolated_regex "^${prefix_re}${re}$")
    endforeach()
    string(REPLACE ";" "|" isolated_regex "${isolated_regex}")
    if(isolated_regex)
        set(keep "NOT case MATCHES [==[${isolated_regex}]==]")
    else()
        set(keep "NOT case STREQUAL \"\"")
    endif()
    math(EXPR batch_timeout "${ORRINVALE_TEST_BATCH_TIMEOUT} + 60")

    string(CONCAT content
        "if(EXISTS [==[${exe}]==])\n"
        "  if(NOT EXISTS [==[${tests_file}]==] OR\n"
        "     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${exe}]==] OR\n"
        "     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
        "    include([==[${_GOOGLETEST_DISCOVER_TESTS_SCRIPT}]==])\n"
        "    gtest_discover_tests_impl(\n"
        "      TEST_EXECUTABLE [==[${exe}]==]\n"
        "      TEST_EXECUTOR [==[/bin/sh;${_orrinvale_test_batch_dir}/run-case.sh]==]\n"
        "      TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
        "      TEST_PROPERTIES [==[${properties}]==]\n"
        "      TEST_PREFIX [==[${ARG_PREFIX}]==]\n"
        "      TEST_LIST orrinvale_cases\n"
        "      CTEST_FILE [==[${tests_file}]==]\n"
        "      TEST_DISCOVERY_TIMEOUT 60)\n"
        "  endif()\n"
        "  include([==[${tests_file}]==])\n"
        "  set(orrinvale_batched)\n"
        "  foreach(case IN LISTS orrinvale_cases)\n"
        "    if(${keep})\n"
        "      list(APPEND orrinvale_batched \"\${case}\")\n"
        "    else()\n"
        "      set_tests_properties(\"\${case}\" PROPERTIES ENVIRONMENT ORRINVALE_NO_BATCH=1)\n"
        "    endif()\n"
        "  endforeach()\n"
        "  list(LENGTH orrinvale_batched count)\n"
        "  if(count GREATER 0)\n"
        "    math(EXPR shards \"(\${count} + ${ARG_BATCH_SIZE} - 1) / ${ARG_BATCH_SIZE}\")\n"
        "    math(EXPR last \"\${shards} - 1\")\n"
        "    foreach(shard RANGE \${last})\n"
        "      add_test(\"${ARG_PREFIX}${target}.Batch\${shard}\" /bin/sh [==[${_orrinvale_test_batch_dir}/run-batch.sh]==]\n"
        "        \"${exe}.batch/\${shard}\" ${ORRINVALE_TEST_BATCH_TIMEOUT} [==[${ARG_FAIL_REGEX}]==] [==[${excluded}]==] [==[${exe}]==])\n"
        "      set_tests_properties(\"${ARG_PREFIX}${target}.Batch\${shard}\" PROPERTIES\n"
        "        FIXTURES_SETUP [==[${fixture}]==] LABELS [==[${ARG_LABELS}]==] TIMEOUT ${batch_timeout}\n"
        "        WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
        "        ENVIRONMENT \"GTEST_TOTAL_SHARDS=\${shards};GTEST_SHARD_INDEX=\${shard}\")\n"
        "    endforeach()\n"
        "    add_test([==[${ARG_PREFIX}${target}.AtExit]==] /bin/sh [==[${_orrinvale_test_batch_dir}/report-outside.sh]==]\n"
        "      [==[${exe}]==])\n"
        "    set_tests_properties([==[${ARG_PREFIX}${target}.AtExit]==] PROPERTIES\n"
        "      FIXTURES_CLEANUP [==[${fixture}]==] LABELS [==[${ARG_LABELS}]==]\n"
        "      FAIL_REGULAR_EXPRESSION [==[${ARG_FAIL_REGEX}]==])\n"
        "    set_tests_properties(\${orrinvale_batched} PROPERTIES FIXTURES_REQUIRED [==[${fixture}]==])\n"
        "  endif()\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
