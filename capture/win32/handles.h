#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace win32 {

// Clean-up keeps GetLastError, so that a failure can still be logged after its scope has been left.
class KeepLastError {
public:
    KeepLastError() = default;
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;
    ~KeepLastError() { SetLastError(m_error); }

private:
    DWORD m_error = GetLastError();
};

template <auto Close>
struct Closer {
    void operator()(auto* handle) const {
        const KeepLastError keep;
        Close(handle);
    }
};

// Sole owner of a handle whose empty value is null.
template <typename Handle, auto Close>
using Unique = std::unique_ptr<std::remove_pointer_t<Handle>, Closer<Close>>;

using UniqueHandle = Unique<HANDLE, CloseHandle>;
using UniqueView = Unique<void*, UnmapViewOfFile>;
using UniqueDesktop = Unique<HDESK, CloseDesktop>;
using UniqueIcon = Unique<HICON, DestroyIcon>;
using UniqueHook = Unique<HHOOK, UnhookWindowsHookEx>;
// Must be destroyed on the thread that created the window.
using UniqueWindow = Unique<HWND, DestroyWindow>;

}  // namespace win32
