# Run after a test binary is linked: lists its suites and writes one CTest entry per suite, so a
# binary starts once per suite rather than once per case. A suite with many cases is split into
# shards (GoogleTest's own sharding), so that no single entry holds up a parallel run. Small
# suites (no known cost, at most CASES_PER_SHARD cases) share an entry with their neighbours up to
# CASES_PER_SHARD cases, named after its suites joined by ':' (GoogleTest's filter): a sanitised
# binary takes a few tenths of a second to start and end, more than most small suites take to run.
#
# Expects: TEST_EXECUTABLE, TEST_BINARY (the target's name), TEST_LABEL, TEST_THREADED (ALL: every
# suite also carries the label "threads"; NAMED: only suites named <Something>Threads), TEST_DATA (the fixtures
# folder, handed to the tests through ZENDRI_TEST_DATA), CTEST_FILE (the file to write),
# CASES_PER_SHARD and CASE_ENTRY_SUITES (a regular expression: the suites it matches, whose cases
# each take long, get one entry per case instead, named <binary>.<suite>.<case>), and optionally
# TEST_COSTS (a file of lines "<entry> <seconds>": what the long entries took under the sanitizers;
# they become the entries' COST, so that a run without CTest's own timings of earlier runs starts
# the long entries first instead of finishing on one of them), and TEST_TIMEOUT (seconds, 300
# unless given): every entry's TIMEOUT, so that a hang fails with the entry's name instead of
# holding the run; an entry with a known cost gets ten times that cost when it is longer.
# The listing sees the fixtures folder as the entries will: parameterised suites list a case per
# fixture found there, and a build folder outside the source tree finds none by itself.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "ZENDRI_TEST_DATA=${TEST_DATA}" "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_BINARY}: --gtest_list_tests failed (${result}):\n${errors}")
endif()

# The known costs, as variables cost_<entry>.
if(TEST_COSTS AND EXISTS "${TEST_COSTS}")
  file(STRINGS "${TEST_COSTS}" cost_lines REGEX "^[^#]")
  foreach(cost_line IN LISTS cost_lines)
    if(cost_line MATCHES "^([^ ]+) +([0-9.]+)$")
      set("cost_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endif()
if(NOT TEST_TIMEOUT)
  set(TEST_TIMEOUT 300)
endif()
# The properties beyond the labels and environment an entry gets: its time-out, and its cost
# when known.
function(entry_properties entry out_var)
  set(timeout ${TEST_TIMEOUT})
  set(properties "")
  if(DEFINED "cost_${entry}")
    set(properties " COST ${cost_${entry}}")
    # The costs were measured under the sanitizers on an idle machine; a loaded one with two
    # cores takes a few times longer.
    string(REGEX REPLACE "\\..*$" "" whole "${cost_${entry}}")
    math(EXPR long "(${whole} + 1) * 10")
    if(long GREATER timeout)
      set(timeout ${long})
    endif()
  endif()
  set(${out_var} " TIMEOUT ${timeout}${properties}" PARENT_SCOPE)
endfunction()

string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("count_${suite}" 0)
    set("cases_${suite}")
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    math(EXPR "count_${suite}" "${count_${suite}} + 1")
    list(APPEND "cases_${suite}" "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(content "# Written by GTestSuites.cmake for ${TEST_BINARY}.\n")
set(environment "ZENDRI_TEST_DATA=${TEST_DATA}")

# The small suites waiting for their entry, one list per kind ("threads" or "plain": a group holds
# suites of one set of labels), with the number of their cases.
set(group_threads)
set(group_plain)
set(group_threads_cases 0)
set(group_plain_cases 0)
# Writes the entry of the waiting suites of the kind, if any.
function(flush_group kind)
  if(NOT group_${kind})
    return()
  endif()
  set(labels "${TEST_LABEL};${TEST_BINARY}")
  if(kind STREQUAL "threads")
    list(APPEND labels threads)
  endif()
  list(JOIN group_${kind} ":" joined)
  set(filter "")
  foreach(suite IN LISTS group_${kind})
    string(APPEND filter "${suite}.*:")
  endforeach()
  string(REGEX REPLACE ":$" "" filter "${filter}")
  set(name "[==[${TEST_BINARY}.${joined}]==]")
  # A shared entry of 5 s or more has its cost listed too (under its own name), once measured.
  entry_properties("${TEST_BINARY}.${joined}" properties)
  string(APPEND content
    "add_test(${name} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties(${name} PROPERTIES LABELS [==[${labels}]==]"
    " ENVIRONMENT [==[${environment}]==]${properties})\n")
  set(content "${content}" PARENT_SCOPE)
  set(group_${kind} "" PARENT_SCOPE)
  set(group_${kind}_cases 0 PARENT_SCOPE)
endfunction()

foreach(suite IN LISTS suites)
  set(cases "${count_${suite}}")
  math(EXPR shards "(${cases} + ${CASES_PER_SHARD} - 1) / ${CASES_PER_SHARD}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  set(kind plain)
  set(labels "${TEST_LABEL};${TEST_BINARY}")
  if(TEST_THREADED STREQUAL "ALL" OR suite MATCHES "Threads$")
    list(APPEND labels threads)
    set(kind threads)
  endif()
  set(base "[==[${TEST_BINARY}.${suite}]==]")
  if(CASE_ENTRY_SUITES AND suite MATCHES "${CASE_ENTRY_SUITES}" AND NOT suite MATCHES "^DISABLED_")
    foreach(case IN LISTS "cases_${suite}")
      if(case MATCHES "^DISABLED_")
        continue()
      endif()
      set(name "[==[${TEST_BINARY}.${suite}.${case}]==]")
      entry_properties("${TEST_BINARY}.${suite}.${case}" properties)
      string(APPEND content
        "add_test(${name} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.${case}]==])\n"
        "set_tests_properties(${name} PROPERTIES LABELS [==[${labels}]==]"
        " ENVIRONMENT [==[${environment}]==]${properties})\n")
    endforeach()
  elseif(shards EQUAL 1 AND NOT DEFINED "cost_${TEST_BINARY}.${suite}")
    # A small suite: it joins the waiting ones of its kind, which first get their entry if it
    # would take them past CASES_PER_SHARD cases.
    math(EXPR total "${group_${kind}_cases} + ${cases}")
    if(total GREATER CASES_PER_SHARD)
      flush_group(${kind})
      set(total ${cases})
    endif()
    list(APPEND group_${kind} "${suite}")
    set(group_${kind}_cases ${total})
  elseif(shards EQUAL 1)
    entry_properties("${TEST_BINARY}.${suite}" properties)
    string(APPEND content
      "add_test(${base} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties(${base} PROPERTIES LABELS [==[${labels}]==]"
      " ENVIRONMENT [==[${environment}]==]${properties})\n")
  else()
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      set(name "[==[${TEST_BINARY}.${suite}/shard${index}]==]")
      entry_properties("${TEST_BINARY}.${suite}/shard${index}" properties)
      string(APPEND content
        "add_test(${name} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties(${name} PROPERTIES LABELS [==[${labels}]==]"
        " ENVIRONMENT [==[${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}]==]${properties})\n")
    endforeach()
  endif()
endforeach()
flush_group(plain)
flush_group(threads)

file(WRITE "${CTEST_FILE}.new" "${content}")
file(RENAME "${CTEST_FILE}.new" "${CTEST_FILE}")
