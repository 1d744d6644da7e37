# tarvoni_folder(<folder> [DEPS <folders below...>] LIBS <libs...>): the object library of
# one src/ folder, made of every .cpp, .h, .ui and .qrc beside its CMakeLists.txt or below.
#
# Headers are included as "<folder>/<file>.h". A folder sees its own headers and those of
# the folders in DEPS (and theirs) only: each folder gets an include directory of its own
# holding a link to it, so including a folder that is not below fails the build; an include
# by a relative path out of the folder stops the configuration.
include(${CMAKE_CURRENT_LIST_DIR}/IncludeRelativi.cmake)

function(tarvoni_folder folder)
  cmake_parse_arguments(ARG "" "" "LIBS;DEPS" ${ARGN})
  # A folder may keep its files in rooms of its own (store/engine, store/tabelle, ...).
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  tarvoni_include_relativi(relativi ${sources})
  if(relativi)
    message(FATAL_ERROR "include relativo fuori dalla cartella: ${relativi}")
  endif()
  set(include_dir ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${include_dir})
  if(NOT EXISTS ${include_dir}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_dir}/${folder} SYMBOLIC)
  endif()
  add_library(tarvoni_${folder} OBJECT ${sources})
  target_include_directories(tarvoni_${folder} PUBLIC ${include_dir})
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(tarvoni_${folder} PUBLIC tarvoni_${dep})
  endforeach()
  target_link_libraries(tarvoni_${folder} PUBLIC ${ARG_LIBS})
endfunction()
