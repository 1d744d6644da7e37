# tarvoni_include_relativi(<out> <files...>): the lines of the files that include by a
# relative path out of their folder ("../x/y.h"), which would get round the folder check.
function(tarvoni_include_relativi out)
  set(trovati)
  foreach(file IN LISTS ARGN)
    file(STRINGS ${file} righe REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(riga IN LISTS righe)
      list(APPEND trovati "${file}: ${riga}")
    endforeach()
  endforeach()
  set(${out} "${trovati}" PARENT_SCOPE)
endfunction()

# As a script: cmake -DFILES=<file;...> -P IncludeRelativi.cmake fails on such an include.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED FILES)
  tarvoni_include_relativi(trovati ${FILES})
  if(trovati)
    message(FATAL_ERROR "include relativo fuori dalla cartella: ${trovati}")
  endif()
endif()
