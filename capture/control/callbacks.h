#pragma once

#include <cstdint>

enum class RuvoCallbackType : uint32_t {
    CaptureError = 1,
    WindowMoved = 2,
    CapturedFrame = 3,
    MultipleCapturedFrame = 4,
    MultipleWindowCapturedFrame = 5,
    ThumbnailWindowStatus = 6,
    WindowStatus = 7,
    DwmCompositionChange = 8,
    ProcessWindowChange = 9,
};

// A host's callback with its user data. Whoever fires an id knows its function type.
struct RuvoCallbackEntry {
    using Untyped = void (*)();

    explicit operator bool() const { return callback != nullptr; }

    // Calls it, when there is one, with the user data as last argument.
    template <typename Function, typename... Arguments>
    void Call(Arguments... arguments) const {
        if (callback) {
            reinterpret_cast<Function>(callback)(arguments..., userData);
        }
    }

    Untyped callback = nullptr;
    void* userData = nullptr;
};
