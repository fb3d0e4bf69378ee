# Finds libyuv and offers it as LibYUV::yuv.
find_path(LibYUV_INCLUDE_DIR libyuv/convert_from_argb.h)
find_library(LibYUV_LIBRARY NAMES libyuv.a yuv)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(LibYUV
    REQUIRED_VARS LibYUV_LIBRARY LibYUV_INCLUDE_DIR
    REASON_FAILURE_MESSAGE "Install libyuv for the target, or name its prefix in CMAKE_PREFIX_PATH.")

if(LibYUV_FOUND AND NOT TARGET LibYUV::yuv)
    add_library(LibYUV::yuv UNKNOWN IMPORTED)
    set_target_properties(LibYUV::yuv PROPERTIES
        IMPORTED_LOCATION "${LibYUV_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${LibYUV_INCLUDE_DIR}")
endif()
