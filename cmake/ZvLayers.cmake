# The layers of src/ and the layers each rests on, read from cmake/layers.txt, where they are
# written once for the build and for tools/layer-check.sh.
set(ZV_LAYERS_FILE ${CMAKE_CURRENT_LIST_DIR}/layers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZV_LAYERS_FILE})

# Sets <out> to the libraries of the layers right under <layer> (zv_<layer> for each).
function(zv_layer_links layer out)
  file(STRINGS ${ZV_LAYERS_FILE} rows)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "#.*" "" row "${row}")
    if(row MATCHES "^[ \t]*([a-z_]+)[ \t]*:(.*)$" AND CMAKE_MATCH_1 STREQUAL layer)
      string(REGEX MATCHALL "[a-z_]+" under "${CMAKE_MATCH_2}")
      list(TRANSFORM under PREPEND zv_)
      set(${out} ${under} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "src/${layer} is no known layer: name it in ${ZV_LAYERS_FILE}")
endfunction()
