# What every target of the project is compiled and linked with.
set(CMAKE_C_STANDARD 99)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_LIBRARY_PREFIX_C "")
set(CMAKE_SHARED_LIBRARY_PREFIX_CXX "")

include_directories("${PROJECT_SOURCE_DIR}")

# The headers offer what Windows 7 has; anything newer is looked up at run time.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601 WINVER=0x0601)

if(MSVC)
    set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
    add_compile_definitions(_CRT_SECURE_NO_WARNINGS)
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:/W4;/utf-8;/permissive->")
else()
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Werror>")
    # No compiler runtime has to ship beside the binaries.
    add_link_options(-static)
    if(RUVO_CHECKED)
        add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Og;-g1;-fsanitize=undefined;-fsanitize-undefined-trap-on-error>")
        add_compile_definitions(_GLIBCXX_ASSERTIONS)
    endif()
endif()
