# Every library of a fuzz build carries libFuzzer's coverage and the address and undefined-behaviour
# sanitizers, so a fault deep inside a reader stops the run where it happens.
# -O1 with line tables only: what the sanitizers' reports need, at a fraction of a full build's cost.
add_compile_options(-O1 -g1 -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
# libstdc++ 12 offers std::expected only to compilers announcing C++20 concepts in full (202002).
# Clang 16 implements what it needs (conditionally trivial special members) yet still announces
# 201907; clang 14 lacks it, which is why the fuzz build asks for clang 16.
add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L)
