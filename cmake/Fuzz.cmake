# VEMO_FUZZ=ON builds the fuzz targets (tests/fuzz) with clang's libFuzzer:
# every library is compiled with coverage feedback for the fuzzer, and each
# target becomes a program of its own. Use it together with
# VEMO_SANITIZE="address;undefined" (scripts/run-fuzz.sh does).
option(VEMO_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(VEMO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VEMO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # Optimised as libFuzzer expects (-O1: the sanitizers keep their checks,
  # and an execution costs a fraction of an unoptimised one); assertions stay.
  add_compile_options(-O1)
endif()
