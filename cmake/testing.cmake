find_package(GTest CONFIG REQUIRED)

# ruvo_add_stand_in(<name> SOURCES <file>... [LIBRARIES <target>...])
#
# Builds <name>.dll, which takes the place of the system's library of that name, as the target <name>_stand_in. It is
# kept out of bin/, where every program would find it.
function(ruvo_add_stand_in name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
    add_library(${name}_stand_in SHARED ${arg_SOURCES})
    target_link_libraries(${name}_stand_in PRIVATE ${arg_LIBRARIES})
    set_target_properties(${name}_stand_in PROPERTIES
        OUTPUT_NAME ${name}
        DEFINE_SYMBOL RUVO_BUILDING_STAND_IN
        RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/stand_ins")
endfunction()

# ruvo_use_stand_ins(<program> <folder> <name>...)
#
# Puts the program into bin/<folder>/ with these stand-ins beside it, and links it to what they export. Wine takes them
# for its own libraries only with "<name>,<name>=n,b" in WINEDLLOVERRIDES.
function(ruvo_use_stand_ins program folder)
    set(directory "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder}")
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${directory}")
    foreach(name IN LISTS ARGN)
        add_custom_command(OUTPUT "${directory}/${name}.dll"
            COMMAND "${CMAKE_COMMAND}" -E copy $<TARGET_FILE:${name}_stand_in> "${directory}/${name}.dll"
            DEPENDS ${name}_stand_in)
        target_sources(${program} PRIVATE "${directory}/${name}.dll")
        target_link_libraries(${program} PRIVATE ${name}_stand_in)
    endforeach()
endfunction()

# ruvo_add_test(<name> SOURCES <file>... [LIBRARIES <target>...] [DEPENDS <target>...] [STAND_INS <name>...]
#               [DLL] [DESKTOP] [TWO_MONITORS] [TIMEOUT <seconds>] [DIRECTORY <folder>] [ENVIRONMENT <name=value>...])
#
# Builds the GoogleTest program <name>_test and registers it with CTest as <name>.
#   DEPENDS       what the program loads or starts at run time
#   STAND_INS     the system libraries that stand-ins replace for it; it then lies in bin/<name>/
#   DLL           drives the DLL from outside, so it runs against the release build too; all other tests exist only
#                 where RUVO_CHECKED is on or the build is not a release
#   DESKTOP       needs the desktop to itself
#   TWO_MONITORS  needs the desktop with a second monitor to the left of the primary one
#   DIRECTORY     a folder of its own under bin/, for a program that must find other files beside itself
function(ruvo_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "DLL;DESKTOP;TWO_MONITORS" "TIMEOUT;DIRECTORY"
                          "SOURCES;LIBRARIES;DEPENDS;STAND_INS;ENVIRONMENT")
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
    if(arg_STAND_INS AND NOT arg_DIRECTORY)
        set(arg_DIRECTORY ${name})
    endif()
    if(arg_DIRECTORY)
        ruvo_use_stand_ins(${target} ${arg_DIRECTORY} ${arg_STAND_INS})
    endif()

    add_test(NAME ${name} COMMAND ${target} WORKING_DIRECTORY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT} ENVIRONMENT "${arg_ENVIRONMENT}")
    if(arg_STAND_INS)
        list(JOIN arg_STAND_INS "," replaced)
        set_property(TEST ${name} PROPERTY ENVIRONMENT_MODIFICATION "WINEDLLOVERRIDES=cmake_list_append:${replaced}=n,b")
    endif()
    if(arg_DESKTOP OR arg_TWO_MONITORS)
        set_property(TEST ${name} PROPERTY RESOURCE_LOCK desktop)
    endif()
    if(arg_TWO_MONITORS)
        set_property(TEST ${name} PROPERTY LABELS two-monitors)
    endif()
endfunction()
