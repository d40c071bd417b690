# One set of warnings for every target of ours; never applied to third-party code.
add_library(zv_warnings INTERFACE)
target_compile_options(zv_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
  -Wimplicit-fallthrough -Wformat=2)
# GCC 12 reports std::string concatenations as overlapping copies at -O3 (a known false positive).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(zv_warnings INTERFACE -Wno-restrict)
endif()
if(ZV_WERROR)
  target_compile_options(zv_warnings INTERFACE -Werror)
endif()
# The pinned arithmetic of the scoring code must never be contracted or reassociated.
target_compile_options(zv_warnings INTERFACE -ffp-contract=off -fno-fast-math)

if(ZV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
