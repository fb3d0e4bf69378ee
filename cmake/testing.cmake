find_package(GTest CONFIG REQUIRED)

# ruvo_add_test(<name> SOURCES <file>... [LIBRARIES <target>...] [DEPENDS <target>...]
#               [DLL] [DESKTOP] [TWO_MONITORS] [TIMEOUT <seconds>] [DIRECTORY <folder>] [ENVIRONMENT <name=value>...])
#
# Builds the GoogleTest program <name>_test and registers it with CTest as <name>.
#   DEPENDS       what the program loads or starts at run time
#   DLL           drives the DLL from outside, so it runs against the release build too; all other tests exist only
#                 where RUVO_CHECKED is on or the build is not a release
#   DESKTOP       needs the desktop to itself
#   TWO_MONITORS  needs the desktop with a second monitor to the left of the primary one
#   DIRECTORY     a folder of its own under bin/, for a program that must find stand-in DLLs beside itself
function(ruvo_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "DLL;DESKTOP;TWO_MONITORS" "TIMEOUT;DIRECTORY"
                          "SOURCES;LIBRARIES;DEPENDS;ENVIRONMENT")
    if(NOT arg_DLL AND NOT RUVO_CHECKED AND CMAKE_BUILD_TYPE STREQUAL "Release")
        return()
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 180)
    endif()

    set(target ${name}_test)
    add_executable(${target} ${arg_SOURCES})
    target_link_libraries(${target} PRIVATE ruvo_test_main ${arg_LIBRARIES})
    if(arg_DEPENDS)
        add_dependencies(${target} ${arg_DEPENDS})
    endif()
    if(arg_DIRECTORY)
        set_target_properties(${target} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${arg_DIRECTORY}")
    endif()

    add_test(NAME ${name} COMMAND ${target} WORKING_DIRECTORY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT} ENVIRONMENT "${arg_ENVIRONMENT}")
    if(arg_DESKTOP OR arg_TWO_MONITORS)
        set_property(TEST ${name} PROPERTY RESOURCE_LOCK desktop)
    endif()
    if(arg_TWO_MONITORS)
        set_property(TEST ${name} PROPERTY LABELS two-monitors)
    endif()
endfunction()
