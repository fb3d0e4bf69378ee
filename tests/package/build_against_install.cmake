# Installs the library and builds the example against nothing but that install.
function(run_cmake)
    execute_process(COMMAND "${CMAKE_COMMAND}" ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(REMOVE_RECURSE "${WORK}")
run_cmake(--install "${BUILD}" --config "${CONFIG}" --prefix "${WORK}/prefix")
run_cmake(-S "${EXAMPLES}" -B "${WORK}/example" -G "${GENERATOR}" "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}"
          "-DRuvoScreenCapture_DIR=${WORK}/prefix/lib/cmake/RuvoScreenCapture")
run_cmake(--build "${WORK}/example")
