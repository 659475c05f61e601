# How a test program is made. A test program is under the layers' rule: it links the layer it
# tests and sees that layer's public include path (with the layers below it), tests/support
# (talvo_test_support) and its own folder of tests/, as "tests/<folder>/...". Never the whole
# source root, so a test of engine/ that includes shell/ does not compile.

# talvo_test_folder(<target>)
# <target> sees the calling folder of tests/ and tests/support. A program runs with a fresh, empty
# user configuration folder of its own (tests/support/fresh_user_config.cpp); a library a test
# makes (a module the plug-in loads, say) leaves the configuration of the process it is loaded
# into alone.
function(talvo_test_folder target)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    talvo_include_root(${target} PRIVATE ${folder})
    target_link_libraries(${target} PRIVATE talvo_test_support)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL EXECUTABLE)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/fresh_user_config.cpp)
    endif()
endfunction()

# talvo_add_test(<name> SOURCES <file>... [LIBS <library>...] [DEFINITIONS <definition>...]
#                [LABEL <label>] [FILTER <gtest filter>])
# A GoogleTest program on the libraries it names; ctest lists its cases (those of the filter),
# labelled `unit` unless LABEL says otherwise (one label: gtest_discover_tests would split a
# list). The labels are listed in the README.
function(talvo_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;FILTER" "SOURCES;LIBS;DEFINITIONS")
    if(NOT arg_LABEL)
        set(arg_LABEL unit)
    endif()
    add_executable(${name} ${arg_SOURCES})
    talvo_test_folder(${name})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
    if(arg_FILTER)
        gtest_discover_tests(${name} TEST_FILTER ${arg_FILTER} PROPERTIES LABELS ${arg_LABEL})
    else()
        gtest_discover_tests(${name} PROPERTIES LABELS ${arg_LABEL})
    endif()
endfunction()

# talvo_add_x11_test(<name> PROGRAM <target> SOURCES <file>... [LIBS ...] [DEFINITIONS ...])
# A GoogleTest program that opens real windows, run as the one test <name> on a private Xvfb
# (tests/gui/run_x11_tests.sh, which skips without one). Its labels and other properties are the
# caller's.
function(talvo_add_x11_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM" "SOURCES;LIBS;DEFINITIONS")
    find_package(X11 REQUIRED)
    add_executable(${arg_PROGRAM} ${arg_SOURCES})
    talvo_test_folder(${arg_PROGRAM})
    target_include_directories(${arg_PROGRAM} PRIVATE ${X11_INCLUDE_DIR})
    target_link_libraries(${arg_PROGRAM} PRIVATE ${arg_LIBS} ${X11_LIBRARIES} GTest::gtest_main)
    target_compile_definitions(${arg_PROGRAM} PRIVATE ${arg_DEFINITIONS})
    add_test(NAME ${name}
        COMMAND ${PROJECT_SOURCE_DIR}/tests/gui/run_x11_tests.sh $<TARGET_FILE:${arg_PROGRAM}>)
endfunction()

# talvo_add_plugin_test(<name> SOURCES <file>... [LIBS ...] [DEFINITIONS ...] [LABEL ...]
#                       [FILTER ...] [COUNTS_ALLOCATIONS])
# A test program that loads the built plug-in file (TALVO_PLUGIN_PATH) and talks to it through
# host/ only, as a host does; it names parameters by the catalogue's identifiers (params/), the
# indices the file publishes. Its cases are labelled `plugin` unless LABEL says otherwise.
# COUNTS_ALLOCATIONS: the program defines malloc and its relatives
# (tests/support/allocation_counter.h) and exports them, so that the dlopened plug-in binds to
# them and every allocation in the process is counted.
function(talvo_add_plugin_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "COUNTS_ALLOCATIONS" "LABEL;FILTER" "SOURCES;LIBS;DEFINITIONS")
    set(libs talvo_host talvo_params ${arg_LIBS})
    if(arg_COUNTS_ALLOCATIONS)
        list(APPEND libs talvo_allocation_counter)
    endif()
    if(NOT arg_LABEL)
        set(arg_LABEL plugin)
    endif()
    talvo_add_test(${name} SOURCES ${arg_SOURCES} LIBS ${libs} LABEL ${arg_LABEL}
        FILTER "${arg_FILTER}"
        DEFINITIONS TALVO_PLUGIN_PATH="$<TARGET_FILE:talvo>" ${arg_DEFINITIONS})
    add_dependencies(${name} talvo)
    if(arg_COUNTS_ALLOCATIONS)
        set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    endif()
endfunction()

# A test that starts JACK servers runs with a /dev/shm of its own (through this script), where
# JACK keeps what all servers of the machine share, so that no other JACK server meets the test's.
set(TALVO_PRIVATE_SHM ${PROJECT_SOURCE_DIR}/tests/support/private_shm.sh)
