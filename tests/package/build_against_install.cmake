# Installs the library, builds the example against nothing but that install, found the way a user finds it with a
# toolchain file of their own, and runs the program it built, which must capture and save a frame. Builds the README's
# minimal host against the same install, and checks that a prefix holds one build only.
function(run)
    execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

function(require_file path why)
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "${path} is missing: ${why}")
    endif()
endfunction()

set(prefix "${WORK}/prefix")
set(example "${WORK}/example")
set(frame "${WORK}/frame.bmp")
file(REMOVE_RECURSE "${WORK}")

run("${CMAKE_COMMAND}" --install "${BUILD}" --config "${CONFIG}" --prefix "${prefix}")
require_file("${prefix}/bin/THIRD_PARTY_NOTICES.txt" "the notices of what is linked in go beside the DLL")
foreach(format IN ITEMS remote-channel log-files)
    require_file("${prefix}/share/doc/RuvoScreenCapture/${format}.md" "the header refers to it")
endforeach()

# The other build's package in a prefix: this one must not install over it.
string(TOLOWER "${CONFIG}" config)
set(other checked)
if(config STREQUAL "checked")
    set(other release)
endif()
set(crowded "${WORK}/crowded")
set(other_package "${crowded}/lib/cmake/RuvoScreenCapture/RuvoScreenCaptureConfig-${other}.cmake")
file(WRITE "${other_package}" "")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --config "${CONFIG}" --prefix "${crowded}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0 OR NOT output MATCHES "overwrite" OR EXISTS "${crowded}/bin")
    message(FATAL_ERROR "an install where another build lies was not refused before it copied (${status}):\n${output}")
endif()

# A user's own toolchain file, as the usual ones are: its find roots are the compiler's, and packages are looked for
# only inside them, so the package is named by its folder.
set(toolchain "${WORK}/users-toolchain.cmake")
file(WRITE "${toolchain}" "
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER \"${C_COMPILER}\")
set(CMAKE_CXX_COMPILER \"${CXX_COMPILER}\")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
")
set(warnings "-Wall -Wextra -Werror")
run("${CMAKE_COMMAND}" -S "${EXAMPLES}" -B "${example}" -G "${GENERATOR}" "-DCMAKE_TOOLCHAIN_FILE=${toolchain}"
    "-DRuvoScreenCapture_DIR=${prefix}/lib/cmake/RuvoScreenCapture" "-DCMAKE_C_FLAGS=${warnings}")
run("${CMAKE_COMMAND}" --build "${example}")
require_file("${example}/ruvo_screencapture.dll" "the example's build puts the DLL beside its program")

# The README's host, with the project's toolchain file and the install in CMAKE_PREFIX_PATH, as the README has it.
run("${CMAKE_COMMAND}" -S "${READMEHOST}" -B "${WORK}/readme_host" -G "${GENERATOR}"
    "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DCMAKE_PREFIX_PATH=${prefix}" "-DREADME=${README}")
run("${CMAKE_COMMAND}" --build "${WORK}/readme_host")

# The example captures the primary screen at 1280 x 720 and saves a top-down 32-bit bitmap of its last frame. It runs
# while the screen is painted, and its output comes through the painter, which ends when the example does.
execute_process(COMMAND ${EMULATOR} "${example}/capture_screen.exe" "${frame}" COMMAND ${EMULATOR} "${PAINTED_SCREEN}"
    WORKING_DIRECTORY "${example}" RESULTS_VARIABLE statuses OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT statuses STREQUAL "0;0")
    message(FATAL_ERROR "the example and the painter exited with ${statuses}:\n${output}")
endif()
require_file("${frame}" "the example saves the frame it captured")
file(SIZE "${frame}" size)
math(EXPR expected "14 + 40 + 1280 * 720 * 4")
if(NOT size EQUAL expected)
    message(FATAL_ERROR "the saved frame has ${size} bytes, not the ${expected} of a 1280 x 720 picture")
endif()
# The middle of the picture has the painter's colour, RGB(40, 110, 170), in BGRA and opaque.
math(EXPR middle "14 + 40 + (360 * 1280 + 640) * 4")
file(READ "${frame}" pixel OFFSET ${middle} LIMIT 4 HEX)
if(NOT pixel STREQUAL "aa6e28ff")
    message(FATAL_ERROR "the middle of the saved frame is ${pixel}, not the painted screen's aa6e28ff")
endif()
message(STATUS "${output}")
