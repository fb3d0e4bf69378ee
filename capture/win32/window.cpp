#include "capture/win32/window.h"

#include <dwmapi.h>
#include <process.h>

#include "capture/win32/module.h"

namespace win32 {
namespace {

unsigned __stdcall RunAndDelete(void* work) {
    const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
    (*owned)();
    return 0;
}

}  // namespace

std::wstring ClassNameFor(const wchar_t* prefix, const void* owner) {
    return prefix + std::to_wstring(reinterpret_cast<uintptr_t>(owner));
}

UniqueWindow CreateHiddenWindow(const std::wstring& className, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    windowClass.lpszClassName = className.c_str();
    // Fails when an earlier window left the class behind, which then serves.
    RegisterClassExW(&windowClass);
    return UniqueWindow(CreateWindowExW(0, className.c_str(), nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                                        nullptr, windowClass.hInstance, nullptr));
}

RECT WindowRect(HWND window) {
    RECT rect{};
    return GetWindowRect(window, &rect) ? rect : RECT{};
}

MONITORINFOEXW MonitorInfo(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    return GetMonitorInfoW(monitor, &info) ? info : MONITORINFOEXW{};
}

UniqueHandle OpenWindowProcess(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return UniqueHandle(id != 0 ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id) : nullptr);
}

DWORD CloakedState(HWND window) {
    constexpr DWORD kCloakedAttribute = 14;  // from Windows 8 on
    DWORD state = 0;
    return SUCCEEDED(DwmGetWindowAttribute(window, kCloakedAttribute, &state, sizeof state)) ? state : 0;
}

bool IsResponsive(HWND window) {
    constexpr UINT kPatienceMs = 500;
    SetLastError(ERROR_SUCCESS);
    // A more privileged process may refuse the question, which says nothing against it.
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kPatienceMs, nullptr) ||
           GetLastError() == ERROR_ACCESS_DENIED;
}

bool PrintResponsiveWindow(HWND window, HDC dc, UINT flags) {
    if (!IsResponsive(window)) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    return PrintWindow(window, dc, flags);
}

DWORD WaitServingSentMessages(std::initializer_list<HANDLE> handles, DWORD timeoutMs) {
    const auto count = static_cast<DWORD>(handles.size());
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const ULONGLONG waited = timeoutMs == INFINITE ? 0 : GetTickCount64() - start;
        if (waited > timeoutMs) {
            return WaitForMultipleObjects(count, handles.begin(), FALSE, 0);
        }
        const auto left = static_cast<DWORD>(timeoutMs - waited);
        const DWORD result =
            MsgWaitForMultipleObjectsEx(count, handles.begin(), left, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (result != WAIT_OBJECT_0 + count) {
            return result;
        }
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

bool RunUnlessWindowHangs(HWND window, std::function<void()> work) {
    constexpr DWORD kPatienceMs = 2000;
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        work();
        return true;
    }
    // The system says so only after five seconds, but that keeps threads from piling up behind one window.
    if (IsHungAppWindow(window)) {
        return false;
    }
    // Work that outlasts its wait runs this module's code after the host may have let the module go.
    PinThisModule();
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    const UniqueHandle thread(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunAndDelete, owned.get(), 0, nullptr)));
    if (!thread) {
        return false;
    }
    static_cast<void>(owned.release());
    return WaitServingSentMessages({thread.get()}, kPatienceMs) == WAIT_OBJECT_0;
}

}  // namespace win32
