# marlox_build_flags: what every target of the project compiles with (client, core, host, tests, benchmarks,
# server). Each target links it PRIVATE. Included by the main project and by the fuzz project.
include_guard(GLOBAL)

option(MARLOX_WARNINGS_AS_ERRORS "Fail the build on any compiler warning (the test command turns it on)" OFF)
option(MARLOX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_library(marlox_build_flags INTERFACE)
# Designated initializers leave the members they do not name at their defaults on purpose; GCC 12 would
# warn about each one.
target_compile_options(marlox_build_flags INTERFACE -Wall -Wextra -Wno-missing-field-initializers
                       $<$<BOOL:${MARLOX_WARNINGS_AS_ERRORS}>:-Werror>)
# Every connect names a context object; no implicit conversion from 8-bit text to QString or QUrl.
# Harmless where Qt is not used.
target_compile_definitions(marlox_build_flags INTERFACE
    QT_NO_CONTEXTLESS_CONNECT QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING)

if(MARLOX_SANITIZE)
  # Any undefined behaviour ends the program, so a test that triggers it fails.
  set(marlox_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(marlox_build_flags INTERFACE ${marlox_sanitize_flags})
  target_link_options(marlox_build_flags INTERFACE ${marlox_sanitize_flags})
  # The instrumentation misleads GCC's flow analysis into false "may be used uninitialized" reports in
  # Boost.Beast's parser; the plain build keeps that warning.
  target_compile_options(marlox_build_flags INTERFACE -Wno-maybe-uninitialized)
  # Instrumented code at -O2 takes GCC minutes per Boost.Beast file; -O1 with line tables only (enough for
  # the reports' file:line) builds in less than half the time and still runs the tests quickly.
  target_compile_options(marlox_build_flags INTERFACE -O1 -g1)
endif()
