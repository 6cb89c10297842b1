# Shared build helpers for every module.

# Warnings as errors for our own code only (third-party headers come in as SYSTEM).
function(quorvel_warnings target)
  # g++ 12 reports -Wrestrict inside libstdc++'s own string code at -O2 (a known false
  # positive of that release), so that one warning stays a warning.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    $<$<CXX_COMPILER_ID:GNU>:-Wno-interference-size -Wno-error=restrict>)
endfunction()

# quorvel_test(NAME <name> LABEL <label> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every test case becomes a CTest test carrying the module label.
function(quorvel_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  quorvel_warnings(${T_NAME})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()
