# Turns the format catalogue (resources/formats.tsv) into the form a build
# needs. Run as: cmake -DINPUT=... -DOUTPUT=... -DFORM=table|rc -P this file.
#   table: the C++ keyed table of every build's lookup
#   rc:    the STRINGTABLE resource of the Windows module
cmake_minimum_required(VERSION 3.20)

file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(body "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9]+)\t([^\t]+)\t([^\t]*)$")
    message(FATAL_ERROR "formats.tsv: malformed line: ${line}")
  endif()
  set(id "${CMAKE_MATCH_1}")
  set(text "${CMAKE_MATCH_2}")
  # Quoted: an empty last group may leave CMAKE_MATCH_3 undefined, and an
  # unquoted name of an undefined variable compares as the name itself.
  set(ext "${CMAKE_MATCH_3}")
  if(NOT ext STREQUAL "")
    string(APPEND text "$${ext}")
  endif()
  if(FORM STREQUAL "table")
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(APPEND body "    {${id}, \"${text}\"},\n")
  elseif(FORM STREQUAL "rc")
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\"\"" text "${text}")
    string(APPEND body "  ${id}, \"${text}\"\n")
  else()
    message(FATAL_ERROR "FORM must be table or rc")
  endif()
  math(EXPR count "${count} + 1")
endforeach()

if(FORM STREQUAL "table")
  set(content "// Generated from resources/formats.tsv; do not edit.\n#include \"idfilpc/catalogue.h\"\n\nnamespace qx {\nnamespace {\nconstexpr CatalogueEntry kEntries[] = {\n${body}};\n}  // namespace\n\nstd::span<const CatalogueEntry> catalogue() { return kEntries; }\n\n}  // namespace qx\n")
else()
  set(content "// Generated from resources/formats.tsv; do not edit.\nLANGUAGE 9, 1  // LANG_ENGLISH, SUBLANG_ENGLISH_US: US English, 1033\nSTRINGTABLE\nBEGIN\n${body}END\n")
endif()

# Rewrite only on change, so that a rebuild does not recompile for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
