# Helpers of the Windows build (cmake/windows/CMakeLists.txt). Each folder of src/ is one static
# library as in the Linux build; the sources of the other system (*_linux.cpp) are left out, and a
# suite's tests are those of its folder that run on any system plus its windows/ subfolder.

# nlohmann's JSON is header-only: Debian's headers serve both builds, reached through a link so
# that nothing else of /usr/include comes into the Windows build.
set(ZV_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party)
file(MAKE_DIRECTORY ${ZV_THIRD_PARTY_INCLUDE})
if(NOT EXISTS ${ZV_THIRD_PARTY_INCLUDE}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${ZV_THIRD_PARTY_INCLUDE}/nlohmann SYMBOLIC)
endif()
add_library(zv_nlohmann_json INTERFACE)
target_include_directories(zv_nlohmann_json SYSTEM INTERFACE ${ZV_THIRD_PARTY_INCLUDE})

# The Windows headers' own names, and their Unicode forms.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00)

include(${CMAKE_CURRENT_LIST_DIR}/ZvLayers.cmake)

# The library zv_<layer>, linked to the layers under it (cmake/layers.txt, as in the Linux build)
# and to the outside libraries given after the layer.
function(zv_windows_module layer)
  set(name zv_${layer})
  zv_layer_links(${layer} under)
  file(GLOB sources CONFIGURE_DEPENDS ${ZV_ROOT}/src/${layer}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_linux\\.cpp$")
  list(REMOVE_ITEM sources ${ZV_WINDOWS_EXCLUDED_${layer}})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${ZV_ROOT}/src)
  target_link_libraries(${name} PUBLIC ${under} ${ARGN} PRIVATE zv_warnings)
endfunction()

# GoogleTest from Debian's own source, built with the same compiler.
function(zv_windows_test_support)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(support ${ZV_ROOT}/tests/support/temp_dir.cpp ${ZV_ROOT}/tests/support/tree.cpp)
  add_library(zv_testsupport STATIC ${support})
  target_include_directories(zv_testsupport PUBLIC ${ZV_ROOT}/tests)
  target_link_libraries(zv_testsupport PUBLIC gtest PRIVATE zv_warnings)
endfunction()

# test_<name>.exe from tests/<dir>/*.cpp (less the files that need Linux) and tests/<dir>/windows/.
function(zv_windows_test_suite name library dir)
  file(GLOB sources CONFIGURE_DEPENDS ${ZV_ROOT}/tests/${dir}/*.cpp ${ZV_ROOT}/tests/${dir}/windows/*.cpp)
  foreach(excluded IN LISTS ZV_WINDOWS_LINUX_TESTS_${dir})
    list(REMOVE_ITEM sources ${ZV_ROOT}/tests/${dir}/${excluded})
  endforeach()
  add_executable(test_${name} ${sources})
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(test_${name} PRIVATE ${ZV_ROOT}/tests)
  target_link_libraries(test_${name} PRIVATE zv_warnings zv_testsupport ${library} gtest gmock gtest_main)
endfunction()
