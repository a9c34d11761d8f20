# The floors of src/: each folder may include headers of the folders it stands on and of
# itself, never of a folder above it. Run by ctest (test include_floors) as
#   cmake -DSOURCE_DIR=<src> -P check_floors.cmake
# and fails, naming every offending line, when a file includes a folder it does not stand
# on. An entry may name one header instead of a whole folder (the application stands on
# the executive's exec/application.h only). A program entry (*_main.cpp) puts a program
# together and may include any folder.
# docs/architecture.md shows the same floors.
cmake_minimum_required(VERSION 3.20)

set(stands_on_platform "")
set(stands_on_instruments platform)
set(stands_on_ui platform)
set(stands_on_dutsim platform)
set(stands_on_config ui instruments platform)
set(stands_on_dutlink config ui instruments dutsim platform)
set(stands_on_logging config ui instruments platform)
set(stands_on_testlib exec/application.h dutlink logging config ui instruments dutsim platform)
set(stands_on_procedures testlib exec/application.h dutlink logging config ui instruments dutsim
    platform)
set(stands_on_exec dutlink logging config ui instruments platform)
# The report shares no code with the station but the programs' --help and --version.
set(stands_on_report platform/program_info.h)
set(stands_on_labdb report platform/program_info.h)
set(stands_on_labweb labdb report platform/program_info.h)
set(stands_on_velkbench platform)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_floors: SOURCE_DIR not given")
endif()

file(GLOB folders RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(known "")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY ${SOURCE_DIR}/${folder})
    list(APPEND known ${folder})
    if(NOT DEFINED stands_on_${folder})
      string(APPEND faults "src/${folder}: a folder on no floor (add it to check_floors.cmake)\n")
    endif()
  endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
foreach(source IN LISTS sources)
  if(source MATCHES "_main\\.cpp$")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" folder ${source})
  if(NOT DEFINED stands_on_${folder})
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\"(([^\"/]+)/[^\"]*)\"" _ "${line}")
    set(header ${CMAKE_MATCH_1})
    set(target ${CMAKE_MATCH_2})
    if(target STREQUAL folder OR NOT target IN_LIST known)
      continue()
    endif()
    if(NOT target IN_LIST stands_on_${folder} AND NOT header IN_LIST stands_on_${folder})
      string(STRIP "${line}" line)
      string(APPEND faults "src/${source}: ${line} (${folder} does not stand on ${target})\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the floors:\n${faults}")
endif()
