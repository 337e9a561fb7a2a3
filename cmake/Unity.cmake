# Unity builds: a target's sources are compiled a few at a time, each batch as one translation
# unit, so that the headers they share are parsed once per batch rather than once per file.
#
# The batches are made per folder, from the folder's sources in name order, split into equal
# parts of at most ZENDRI_UNITY_BATCH files: a file added to a folder changes only that folder's
# batches. Each batch is a file build/unity/<target>/<folder>_<n>.cpp that includes its sources by
# their path below the source folder (found through the include path), so the batch's text is the
# same in every clone and ccache still finds what another clone compiled.
#
# Files in one batch share one translation unit: two of them may not both define a file-local
# helper (anonymous namespace, static function or constant) of the same name, nor leave a macro or
# a using-directive behind that breaks the next. When they clash, rename the helpers (prefix them
# with the file's subject); look in build/unity/<target>/ to see which files share a batch. A file
# that cannot share one is listed in ZENDRI_UNITY_ALONE (with the reason beside it) and compiled on
# its own.
option(ZENDRI_UNITY "Compile the libraries and test binaries in unity batches" ON)
# The sanitised builds and every clang build batch twice as many: with the tests unoptimised and
# their headers precompiled, a compile costs more per batch than per header parsed (on two cores
# the sanitised engine library compiled in a sixth less time). GCC's plain build keeps eight.
if(ZENDRI_SANITIZE OR ZENDRI_TSAN OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(zendri_unity_batch_default 16)
else()
  set(zendri_unity_batch_default 8)
endif()
set(ZENDRI_UNITY_BATCH ${zendri_unity_batch_default} CACHE STRING "The most source files in one unity batch")

# Sources (below the source folder) compiled on their own, never in a unity batch.
set(ZENDRI_UNITY_ALONE)

# Sets out_var to what a target compiles of the given sources: their unity batches, and the
# sources that join none (alone in their folder, or listed in ZENDRI_UNITY_ALONE).
function(zendri_unity_sources target out_var)
  if(NOT ZENDRI_UNITY)
    set(${out_var} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(keys)
  set(alone)
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    if(relative IN_LIST ZENDRI_UNITY_ALONE OR relative MATCHES "^\\.\\.")
      list(APPEND alone ${source})
      continue()
    endif()
    get_filename_component(folder ${relative} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT key IN_LIST keys)
      list(APPEND keys ${key})
      set(files_${key})
    endif()
    list(APPEND files_${key} ${relative})
  endforeach()
  set(batches)
  foreach(key IN LISTS keys)
    list(SORT files_${key})
    list(LENGTH files_${key} count)
    if(count LESS 2)
      list(TRANSFORM files_${key} PREPEND ${CMAKE_SOURCE_DIR}/)
      list(APPEND alone ${files_${key}})
      continue()
    endif()
    # As many batches as needed, of (nearly) equal sizes.
    math(EXPR parts "(${count} + ${ZENDRI_UNITY_BATCH} - 1) / ${ZENDRI_UNITY_BATCH}")
    math(EXPR last "${parts} - 1")
    foreach(part RANGE ${last})
      math(EXPR first "${part} * ${count} / ${parts}")
      math(EXPR end "(${part} + 1) * ${count} / ${parts}")
      math(EXPR length "${end} - ${first}")
      list(SUBLIST files_${key} ${first} ${length} members)
      set(content "// A unity batch of ${target}, written by cmake/Unity.cmake.\n")
      foreach(member IN LISTS members)
        string(APPEND content "#include \"${member}\"\n")
      endforeach()
      set(batch ${CMAKE_BINARY_DIR}/unity/${target}/${key}_${part}.cpp)
      # Written only when its text changes, so that a new configuration recompiles nothing.
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
      list(APPEND batches ${batch})
    endforeach()
  endforeach()
  # The sources themselves are not compiled on their own: their batches include them, and the
  # compiler's dependency files make an edited source recompile its batch.
  set(${out_var} ${batches} ${alone} PARENT_SCOPE)
endfunction()
