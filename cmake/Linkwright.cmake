# Shared build helpers: warnings, tests, fuzzers and benchmarks.
include_guard(GLOBAL)

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
enable_testing()

set(LW_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(LW_WERROR AND NOT LW_FUZZ)
  list(APPEND LW_WARNINGS -Werror)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${LW_WARNINGS}>")

if(LW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LW_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzzers)
else()
  if(LW_SANITIZE)
    # Address, leak and undefined-behaviour checks over the whole tree and its tests.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  find_package(benchmark QUIET)
endif()

# lw_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS unit|gui|net|slow ...] [ENV VAR=value ...])
# Every test runs with its own scratch hive and runtime folders (see LW_TEST_ENV).
function(lw_add_gtest name)
  if(LW_FUZZ)
    return()
  endif()
  # PREFIX names the cases apart when one source runs twice (under another ENV).
  cmake_parse_arguments(T "" "PREFIX" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zvplatform_testing GTest::gmock GTest::gtest_main
                                        Threads::Threads)
  target_compile_definitions(${name} PRIVATE LW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             LW_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  # Until a case makes its own ScratchDir, the hives and XDG folders already point
  # into the build tree, never at the user's own.
  set(scratch ${CMAKE_BINARY_DIR}/test-scratch/${name})
  file(MAKE_DIRECTORY ${scratch}/hives ${scratch}/runtime)
  set(env "LW_TEST_SCRATCH=${scratch}" "ZORVEL_HIVE_DIR=${scratch}/hives"
          "XDG_CONFIG_HOME=${scratch}/config" "XDG_DATA_HOME=${scratch}/data"
          "XDG_CACHE_HOME=${scratch}/cache" "XDG_RUNTIME_DIR=${scratch}/runtime" ${T_ENV})
  if("gui" IN_LIST T_LABELS)
    list(APPEND env "QT_QPA_PLATFORM=offscreen" "LW_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
  endif()
  # gtest_discover_tests flattens list-valued properties, so the environment
  # reaches each case through env(1) as the test's launcher instead.
  list(LENGTH T_LABELS label_count)
  if(label_count GREATER 1)
    message(FATAL_ERROR "${name}: one label per test program")
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${env}")
  if("unit" IN_LIST T_LABELS)
    # Gathered by component for lw_add_unit_tests_target.
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" component "${rel}")
    set_property(GLOBAL APPEND PROPERTY LW_UNIT_TESTS_${component} ${name})
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${T_PREFIX}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT 300)
endfunction()

# unit_tests: every unit-labelled test program of the components in
# LW_UNIT_COMPONENTS (the sanitizer tree builds just these; ctest -L unit then
# runs what was built). Called once, after every component is added.
function(lw_add_unit_tests_target)
  if(LW_FUZZ)
    return()
  endif()
  add_custom_target(unit_tests)
  foreach(component IN LISTS LW_UNIT_COMPONENTS)
    get_property(programs GLOBAL PROPERTY LW_UNIT_TESTS_${component})
    if(programs)
      add_dependencies(unit_tests ${programs})
    endif()
  endforeach()
endfunction()

# lw_add_fuzzer(<name> SOURCES ... [LIBS ...] [SECONDS n]): a libFuzzer target,
# built and run (bounded) only in the LW_FUZZ tree, under the "slow" label.
function(lw_add_fuzzer name)
  if(NOT LW_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(work ${CMAKE_BINARY_DIR}/fuzz-work/${name})
  file(MAKE_DIRECTORY ${work})
  set(args -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -timeout=10 ${work})
  if(EXISTS ${corpus})
    list(APPEND args ${corpus})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${args})
  set_tests_properties(${name} PROPERTIES LABELS slow TIMEOUT 600)
endfunction()

# lw_add_benchmark(<name> SOURCES ... [LIBS ...]): built with the tree, run by scripts/bench.
function(lw_add_benchmark name)
  if(LW_FUZZ)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} zvplatform_testing Threads::Threads)
  if(TARGET benchmark::benchmark)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
  endif()
  set_property(GLOBAL APPEND PROPERTY LW_BENCHMARKS ${name})
endfunction()

# lw_add_test_folder(PREFIX <p> LIBS ... [FUZZ_LIBS ...] [INCLUDES dir ...] [DEPENDS target ...])
# The conventions of every tests/ folder, applied to the calling folder:
#   *_helper.cpp  a program the tests start, built as <p>_<stem> before the tests
#   *_test.cpp    a GoogleTest program <p>_<stem>; *_net_test is labelled net,
#                 *_slow_test slow, the rest unit; *_memory_test links the
#                 allocation-failure injector (platform/testing/allocations.h)
#   *_fuzz.cpp    a libFuzzer target (FUZZ_LIBS, default LIBS), seeds in corpus/<p>_<stem>
#   *_bench.cpp   a benchmark program
# Inside lw_add_test_folder: <prefix>_<stem>, unless the file name already starts
# with the prefix.
macro(lw_test_target_name out stem)
  if(${stem} MATCHES "^${A_PREFIX}_")
    set(${out} ${${stem}})
  else()
    set(${out} ${A_PREFIX}_${${stem}})
  endif()
endmacro()

function(lw_add_test_folder)
  cmake_parse_arguments(A "" "PREFIX" "LIBS;FUZZ_LIBS;INCLUDES;DEPENDS" ${ARGN})
  if(NOT A_FUZZ_LIBS)
    set(A_FUZZ_LIBS ${A_LIBS})
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(helpers ${A_DEPENDS})
  if(NOT LW_FUZZ)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_helper.cpp)
    foreach(src IN LISTS sources)
      get_filename_component(stem ${src} NAME_WE)
      lw_test_target_name(target stem)
      add_executable(${target} ${src})
      target_link_libraries(${target} PRIVATE ${A_LIBS})
      target_include_directories(${target} PRIVATE ${A_INCLUDES})
      list(APPEND helpers ${target})
    endforeach()
  endif()

  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(stem ${src} NAME_WE)
    lw_test_target_name(target stem)
    set(label unit)
    if(stem MATCHES "_net_test$")
      set(label net)
    elseif(stem MATCHES "_slow_test$")
      set(label slow)
    endif()
    lw_add_gtest(${target} SOURCES ${src} LIBS ${A_LIBS} LABELS ${label})
    if(TARGET ${target})
      target_include_directories(${target} PRIVATE ${A_INCLUDES})
      if(stem MATCHES "_memory_test$")
        target_link_libraries(${target} PRIVATE zvplatform_allocations)
      endif()
      if(helpers)
        add_dependencies(${target} ${helpers})
      endif()
    endif()
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(stem ${src} NAME_WE)
    lw_test_target_name(target stem)
    lw_add_fuzzer(${target} SOURCES ${src} LIBS ${A_FUZZ_LIBS})
    if(TARGET ${target})
      target_include_directories(${target} PRIVATE ${A_INCLUDES})
    endif()
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_bench.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(stem ${src} NAME_WE)
    lw_test_target_name(target stem)
    lw_add_benchmark(${target} SOURCES ${src} LIBS ${A_LIBS})
    if(TARGET ${target})
      target_include_directories(${target} PRIVATE ${A_INCLUDES})
    endif()
  endforeach()
endfunction()

# lw_embed_file(<target> <file> <header> <symbol>): the file's bytes as a C array
# in a generated header the target includes (pictures drawn without a file beside
# the program). Rewritten only when the bytes change.
function(lw_embed_file target file header symbol)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} hex HEX)
  get_filename_component(name ${file} NAME)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/${header}
       CONTENT "// Generated from ${name}\nstatic const unsigned char ${symbol}[] = {${bytes}};\n")
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
endfunction()
