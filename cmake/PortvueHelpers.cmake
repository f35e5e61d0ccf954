# Small helpers shared by every folder's CMakeLists.txt.

# Adds each immediate subfolder of the current folder that has a CMakeLists.txt.
function(portvue_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# portvue_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [TIMEOUT seconds] [E2E])
# Builds one GoogleTest program with the shared test main and registers it with CTest as one entry of
# the same name: its tests run one after the other in one process, each from a fresh start (see
# tests/support/TestMain.cpp), and a failure names the failing tests in the output. TIMEOUT is for
# the whole program (sanitizer builds get three times as long).
# E2E (end-to-end programs, whose tests are long and mostly wait): every test is a CTest entry of its
# own, labelled e2e and started first, so they run beside each other and beside the rest.
# Every test runs with PORTVUE_NET_INTERFACES=lo so nothing it starts can broadcast off the machine.
function(portvue_add_test)
  cmake_parse_arguments(T "E2E" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(PORTVUE_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE portvue_testmain ${T_LIBS})
  set(env "PORTVUE_NET_INTERFACES=lo;QT_QPA_PLATFORM=offscreen;PORTVUE_BUILD_DIR=${CMAKE_BINARY_DIR};PORTVUE_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(PORTVUE_SANITIZE STREQUAL "address")
    list(APPEND env "ASAN_OPTIONS=detect_stack_use_after_return=1:strict_init_order=1"
         "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
         "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
  elseif(PORTVUE_SANITIZE STREQUAL "thread")
    list(APPEND env "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan.supp:second_deadlock_stack=1:halt_on_error=0")
  endif()
  if(T_E2E)
    # The tests are read from the sources (TEST and TEST_F), so that each is known to CTest with all
    # its properties before anything runs.
    set(names "")
    foreach(source IN LISTS T_SOURCES)
      get_filename_component(path ${source} ABSOLUTE)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
      file(STRINGS ${path} lines REGEX "^TEST(_F)?\\(")
      foreach(line IN LISTS lines)
        if(line MATCHES "^TEST(_F)?\\( *([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)")
          list(APPEND names "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
        endif()
      endforeach()
    endforeach()
    if(NOT names)
      message(FATAL_ERROR "${T_NAME}: no TEST or TEST_F found in ${T_SOURCES}")
    endif()
    foreach(name IN LISTS names)
      add_test(NAME ${name} COMMAND ${T_NAME} --gtest_filter=${name})
      set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "${env}"
        LABELS e2e
        COST 1000
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    endforeach()
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  endif()
endfunction()

# portvue_add_fuzzer(NAME name SOURCES a.cpp LIBS lib1)
function(portvue_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
endfunction()

# portvue_add_bench(NAME name SOURCES a.cpp LIBS lib1)
function(portvue_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark ${B_LIBS})
  set_property(GLOBAL APPEND PROPERTY PORTVUE_BENCH_TARGETS ${B_NAME})
endfunction()
