# Tests of the cross builds. Debian ships GoogleTest only for the build machine, with its
# sources under /usr/src/googletest: those are compiled here for the target. The test programs
# run under the emulator (Wine), so their cases cannot be listed at build time; each program is
# one ctest test instead, judged by its own result line (Wine may exit 0 for a program that never
# started).
set(TALVO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS ${TALVO_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${TALVO_GOOGLETEST_SOURCE} "
                        "(Debian package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
# GoogleTest's own code is not ours to keep warning-free.
add_subdirectory(${TALVO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(_gtest_target gtest gtest_main gmock gmock_main)
    if(TARGET ${_gtest_target})
        target_compile_options(${_gtest_target} PRIVATE -w)
        if(NOT TARGET GTest::${_gtest_target})
            add_library(GTest::${_gtest_target} ALIAS ${_gtest_target})
        endif()
    endif()
endforeach()

include(GoogleTest)
# PROPERTIES LABELS <label>: the program's label, with `wine`.
function(gtest_discover_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
    cmake_parse_arguments(property "" "LABELS" "" ${arg_PROPERTIES})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
        LABELS "${property_LABELS};wine"
        PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ test"
        FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]"
        TIMEOUT 600)
endfunction()
