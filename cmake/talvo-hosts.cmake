# The real hosts and tools that some test groups run (Ardour, JACK, jalv, Qtractor's scanner,
# LV2's validators, Xvfb, the packaging tools). A group registers only where its tools are
# found; with TALVO_REQUIRE_HOSTS (on in the ci preset) a missing one stops the configure
# instead, so that no group can vanish from a run with "100 % passed" looking the same.
option(TALVO_REQUIRE_HOSTS "Fail the configure when a host or tool that a test group runs is missing"
       OFF)

# talvo_report_missing(<tests> <what is missing> <Debian packages>): a configure error under
# TALVO_REQUIRE_HOSTS, a status line otherwise.
function(talvo_report_missing tests missing packages)
    if(TALVO_REQUIRE_HOSTS)
        message(FATAL_ERROR
            "TALVO_REQUIRE_HOSTS is on and ${tests} cannot run: ${missing} not found "
            "(Debian: ${packages}). Install what is missing (CI=true bash scripts/install-deps.sh "
            "does), or configure with -DTALVO_REQUIRE_HOSTS=OFF to leave those tests out.")
    endif()
    message(STATUS "${tests}: cannot run here, ${missing} not found (Debian: ${packages})")
endfunction()

# talvo_find_tools(<result> FOR <tests> PACKAGES <Debian packages> PROGRAMS <program>...
#                  [PATHS <folder>...])
# <result> is TRUE when every program is found on the PATH (or in the folders given), where the
# tests look for them when they run.
function(talvo_find_tools result)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOR;PACKAGES" "PROGRAMS;PATHS")
    set(missing "")
    foreach(program ${arg_PROGRAMS})
        string(MAKE_C_IDENTIFIER "TALVO_TOOL_${program}" variable)
        find_program(${variable} ${program} PATHS ${arg_PATHS} NO_CMAKE_SYSTEM_PATH)
        if(NOT ${variable})
            list(APPEND missing ${program})
        endif()
    endforeach()
    set(${result} TRUE PARENT_SCOPE)
    if(missing)
        list(JOIN missing ", " names)
        talvo_report_missing("${arg_FOR}" "${names}" "${arg_PACKAGES}")
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

# The private X display and the real input that every X11 test group uses.
if(NOT WIN32)
    talvo_find_tools(TALVO_X11_TOOLS FOR "the X11 editor tests" PACKAGES "xvfb, xdotool"
        PROGRAMS Xvfb xdotool)
endif()
