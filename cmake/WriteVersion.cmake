# Writes version_record.h with the build's version record as a JSON literal.
# Inputs: SOURCE_DIR, OUTPUT, FALLBACK_TAG.
find_package(Git QUIET)

set(revision "0000000000000000000000000000000000000000")
set(dirty false)
set(tag "${FALLBACK_TAG}")
set(details "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE out RESULT_VARIABLE rc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND out MATCHES "^[0-9a-f]+$")
    set(revision "${out}")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND NOT out STREQUAL "")
    set(dirty true)
  endif()
  # The newest tag and how far HEAD lies beyond it; without a tag, the
  # fallback tag with the count of all commits.
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --long --abbrev=7
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE out RESULT_VARIABLE rc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(SUBSTRING "${revision}" 0 7 short)
  if(rc EQUAL 0 AND out MATCHES "^(.+)-([0-9]+)-g([0-9a-f]+)$")
    set(tag "${CMAKE_MATCH_1}")
    set(details "+${CMAKE_MATCH_2}.g${CMAKE_MATCH_3}")
  else()
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
      WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE count RESULT_VARIABLE rc
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT rc EQUAL 0)
      set(count 0)
    endif()
    set(details "+${count}.g${short}")
  endif()
endif()
if(dirty)
  set(details "${details}.dirty")
endif()

# Every reading of the clock below must see the same instant, or a minute's
# end between two of them gives a wrong offset. string(TIMESTAMP) reads the
# time from SOURCE_DATE_EPOCH when that is set, so it is set once here to the
# present (a reproducible build that sets it already keeps its own).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  string(TIMESTAMP now "%s" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${now}")
endif()
string(TIMESTAMP date "%Y-%m-%dT%H:%M:%S")
# CMake has no UTC offset directive: derive it from local time minus UTC.
string(TIMESTAMP utc_h "%H" UTC)
string(TIMESTAMP utc_m "%M" UTC)
string(TIMESTAMP utc_d "%j" UTC)
string(TIMESTAMP loc_h "%H")
string(TIMESTAMP loc_m "%M")
string(TIMESTAMP loc_d "%j")
math(EXPR dd "${loc_d} - ${utc_d}")
# Across a year's end the day numbers jump: local is then one day behind or ahead.
if(dd GREATER 1)
  set(dd -1)
elseif(dd LESS -1)
  set(dd 1)
endif()
math(EXPR offset "${dd} * 1440 + (${loc_h} - ${utc_h}) * 60 + (${loc_m} - ${utc_m})")
set(sign "+")
if(offset LESS 0)
  set(sign "-")
  math(EXPR offset "-${offset}")
endif()
math(EXPR oh "${offset} / 60")
math(EXPR om "${offset} % 60")
if(oh LESS 10)
  set(oh "0${oh}")
endif()
if(om LESS 10)
  set(om "0${om}")
endif()

set(json "{\"date\":\"${date}${sign}${oh}${om}\",\"dirty\":${dirty},\"error\":null,\"full-revisionid\":\"${revision}\",\"version\":\"${tag}${details}\"}")
set(content "// Generated at build time; do not edit.\n#pragma once\n#define LUMEN_VERSION_RECORD R\"json(${json})json\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUTPUT} "${content}")
endif()
