# One static library per folder. Sources are picked up by glob so that adding a
# component is adding its .h/.cpp pair, nothing else.
#   obl_layer(<target> [DEPS <targets...>])
function(obl_layer target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest executable per test folder.
#   obl_test_dir(<name> <folder> [LABELS <labels...>] DEPS <targets...>)
# Tests that start a thread carry the label "threads" so that the
# ThreadSanitizer run can pick them.
function(obl_test_dir name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # gtest_discover_tests splits a list of labels apart, so the labels are
  # joined into one ("engine-threads"); `ctest -L` takes a regular
  # expression, so both -L engine and -L threads still find it.
  string(REPLACE "/" "-" label ${folder})
  foreach(extra ${ARG_LABELS})
    string(APPEND label "-${extra}")
  endforeach()
  # A parameterised case is named by its table's name generator
  # (tests/support/CaseName.h), never by the printed parameter, which holds
  # heap addresses and whole rows (scripts/check-test-names.sh).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS "${label}" TIMEOUT 300)
endfunction()
