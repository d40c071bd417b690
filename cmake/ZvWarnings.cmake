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
# A unity build includes each source into a batch file, so GCC reads a class defined in a source as
# if it stood in a header and warns when its members use the source's own unnamed namespace.
if(ZV_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zv_warnings INTERFACE -Wno-subobject-linkage)
endif()
# The sanitizers' instrumentation leaves GCC unsure of values it can otherwise follow (std::regex's
# state, for one); the optimised build, without sanitizers, still judges every such warning.
if(ZV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zv_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
if(ZV_WERROR)
  target_compile_options(zv_warnings INTERFACE -Werror)
endif()
# The pinned arithmetic of the scoring code must never be contracted or reassociated.
target_compile_options(zv_warnings INTERFACE -ffp-contract=off -fno-fast-math)

# The tests' build: optimised enough that the suite runs quickly and the optimiser's own warnings show,
# with line tables (-g1) for the sanitizers' stack traces and nothing more.
if(ZV_SANITIZE)
  add_compile_options(-O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
