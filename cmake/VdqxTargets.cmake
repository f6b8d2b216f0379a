include(GoogleTest)

# vdqx_library(NAME [STATIC|SHARED] SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
# One folder, one target. Headers are included by their path from src/ (or platform/NAME/include).
function(vdqx_library name)
  cmake_parse_arguments(arg "STATIC;SHARED" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  set(kind STATIC)
  if(arg_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${arg_SOURCES})
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS} PRIVATE vdqx_options ${arg_PRIVATE_DEPENDS})
endfunction()

# vdqx_test(NAME LABEL SOURCES ... DEPENDS ... [FIXTURES NAME...] [ALONE PATTERN...]): one GoogleTest program whose
# tests carry the folder's label. FIXTURES names ctest fixtures that its tests need (their clean-up runs once all of
# them have run). ALONE names the tests, as GoogleTest filter patterns, that ctest runs with no other test beside
# them: those that take a machine-wide object which any other test's session may take too.
function(vdqx_test name label)
  cmake_parse_arguments(arg "" "" "SOURCES;DEPENDS;FIXTURES;ALONE" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE vdqx_options ${arg_DEPENDS} GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(properties LABELS ${label})
  if(arg_FIXTURES)
    list(APPEND properties FIXTURES_REQUIRED "${arg_FIXTURES}")
  endif()
  if(arg_ALONE)
    list(JOIN arg_ALONE ":" alone)
    gtest_discover_tests(${name} TEST_FILTER "-${alone}" PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
    gtest_discover_tests(${name} TEST_FILTER "${alone}" PROPERTIES ${properties} RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# Adds every immediate subfolder that has a CMakeLists.txt (used by tests/, fuzz/ and bench/).
function(vdqx_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
