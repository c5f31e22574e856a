# Fails when a source file includes a header of a folder above its own: the core's folders
# depend one way (base/ <- io/ slice/ subdiv/ tools/ <- model/ <- render/ <- app/), so that each
# can be read, tested and reused without the ones above it.
#   cmake -DROOT=<source tree> -P check_layers.cmake
set(above_base "app|render|model|io|slice|subdiv|tools")
set(above_io "app|render|model")
set(above_slice "app|render|model")
set(above_subdiv "app|render|model")
set(above_tools "app|render|model")
set(above_model "app|render")
set(above_render "app")

set(faults "")
foreach(dir base io slice subdiv tools model render)
  file(GLOB_RECURSE sources ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
  foreach(src ${sources})
    file(STRINGS ${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${above_${dir}})/")
    foreach(line ${lines})
      file(RELATIVE_PATH rel ${ROOT} ${src})
      string(APPEND faults "\n  ${rel}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes against the folder order:${faults}")
endif()
