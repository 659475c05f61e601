# How a test program is made. Test sources include shared test code as "tests/...", so the source
# root is on their include path.

# talvo_add_test(<name> SOURCES <file>... [LIBS <library>...] [DEFINITIONS <definition>...])
# A GoogleTest program on the libraries it names; ctest lists its cases.
function(talvo_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS;DEFINITIONS")
    add_executable(${name} ${arg_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
    gtest_discover_tests(${name})
endfunction()

# talvo_add_plugin_test(<name> SOURCES <file>... [LIBS ...] [DEFINITIONS ...] [COUNTS_ALLOCATIONS])
# A test program that loads the built plug-in file (TALVO_PLUGIN_PATH) and talks to it through
# host/ only, as a host does. COUNTS_ALLOCATIONS: the program defines malloc and its relatives
# (tests/support/allocation_counter.h) and exports them, so that the dlopened plug-in binds to
# them and every allocation in the process is counted.
function(talvo_add_plugin_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "COUNTS_ALLOCATIONS" "" "SOURCES;LIBS;DEFINITIONS")
    set(libs talvo_host ${arg_LIBS})
    if(arg_COUNTS_ALLOCATIONS)
        list(APPEND libs talvo_allocation_counter)
    endif()
    talvo_add_test(${name} SOURCES ${arg_SOURCES} LIBS ${libs}
        DEFINITIONS TALVO_PLUGIN_PATH="$<TARGET_FILE:talvo>" ${arg_DEFINITIONS})
    add_dependencies(${name} talvo)
    if(arg_COUNTS_ALLOCATIONS)
        set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    endif()
endfunction()

# A test that starts JACK servers runs with a /dev/shm of its own (through this script), where
# JACK keeps what all servers of the machine share, so that no other JACK server meets the test's.
set(TALVO_PRIVATE_SHM ${PROJECT_SOURCE_DIR}/tests/support/private_shm.sh)
