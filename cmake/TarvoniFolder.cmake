# tarvoni_folder(<folder> LIBS <libs...>): the object library of one src/ folder,
# made of every .cpp, .h, .ui and .qrc beside its CMakeLists.txt.
function(tarvoni_folder folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT sources)
    return()
  endif()
  add_library(tarvoni_${folder} OBJECT ${sources})
  target_include_directories(tarvoni_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tarvoni_${folder} PUBLIC ${ARG_LIBS})
endfunction()
