# Builds of the same tree with run-time checks, each in a build folder of its own.
#
# HARMORA_SANITIZE: every target with AddressSanitizer and UndefinedBehaviorSanitizer; any
# report ends the process, so a fault of that kind fails its test (scripts/test).
# HARMORA_FUZZ: the fuzz targets under fuzz/ and every module instrumented for libFuzzer
# (clang only; scripts/fuzz).
option(HARMORA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(HARMORA_FUZZ "Build the libFuzzer targets (clang)" OFF)

set(HARMORA_CHECK_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ leaves this one out of "undefined": an out-of-range float to int conversion.
  list(APPEND HARMORA_CHECK_FLAGS -fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
endif()

if(HARMORA_SANITIZE)
  add_compile_options(${HARMORA_CHECK_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

if(HARMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (scripts/fuzz configures it)")
  endif()
  add_compile_options(${HARMORA_CHECK_FLAGS} -fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=address,undefined)
  # clang puts the sanitizer runtimes and libFuzzer into the program only: a module finds
  # them there when it is loaded, so its link may leave them undefined (last flag wins).
  string(APPEND CMAKE_CXX_CREATE_SHARED_LIBRARY " -Wl,-z,undefs")
  string(APPEND CMAKE_CXX_CREATE_SHARED_MODULE " -Wl,-z,undefs")
endif()
