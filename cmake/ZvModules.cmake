# Each folder of src/ is one static library; each folder of tests/ is one test program.
# Sources are globbed so that adding a file needs no edit here.

include(${CMAKE_CURRENT_LIST_DIR}/ZvLayers.cmake)

# The library zv_<layer> of src/<layer>/, linked to the layers under it (cmake/layers.txt) and to
# the outside libraries given after PUBLIC and PRIVATE.
function(zv_module layer)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  set(name zv_${layer})
  zv_layer_links(${layer} under)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${under} ${ARG_PUBLIC} PRIVATE zv_warnings ${ARG_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${under} ${ARG_PUBLIC})
  endif()
endfunction()

# The test program test_<name> of tests/<dir>/, labelled <name>, linked to the libraries given.
# OWN_MAIN: the suite has a main of its own, for what must be done before any thread exists.
function(zv_test_suite name dir)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(main GTest::gtest_main)
  if(ARG_OWN_MAIN)
    set(main)
  endif()
  add_executable(test_${name} ${sources})
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE zv_warnings zv_testsupport ${ARG_UNPARSED_ARGUMENTS} GTest::gtest
                                             GTest::gmock ${main})
  # End-to-end programs start real servers and windows: run them alone so load cannot starve them.
  set(serial FALSE)
  if(name STREQUAL "e2e")
    set(serial TRUE)
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name} RUN_SERIAL ${serial})
endfunction()
