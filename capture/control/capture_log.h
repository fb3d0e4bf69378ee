#pragma once

#include <windows.h>

#include <cstdint>

#include "xplatform/common/log.h"

// The capture code's log channel, whose sink is the log-file writer.
inline constexpr int32_t kCaptureLogModule = 1;

#define LOG_ERROR(tag, ...) ruvolog_print(kCaptureLogModule, RUVOLOG_ERROR, tag, __LINE__, __VA_ARGS__)
#define LOG_WARNING(tag, ...) ruvolog_print(kCaptureLogModule, RUVOLOG_WARNING, tag, __LINE__, __VA_ARGS__)
#define LOG_NOTICE(tag, ...) ruvolog_print(kCaptureLogModule, RUVOLOG_NOTICE, tag, __LINE__, __VA_ARGS__)

// Arguments for %d, %u and %X.

#define LOG_RECT(rect)                                          \
    int{(rect).left}, int{(rect).top}, int{(rect).right}, int { \
        (rect).bottom                                           \
    }

inline int LastError() {
    return static_cast<int>(GetLastError());
}

// All that is significant in a window or GDI handle.
inline uint32_t Low32(const void* handle) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}
