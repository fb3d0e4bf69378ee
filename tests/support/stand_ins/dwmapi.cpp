/*
 * Answers the DWM calls from a small model in memory: whether composition is on, which windows are
 * cloaked, and which thumbnails are registered. Registering puts a record in g_thumbnails under a
 * new handle; querying and updating find it again through WithThumbnail, and unregistering erases
 * it. The functions in namespace test set that model, arm its faults and copy its state out for a
 * test to check. g_lock guards the model, but g_faults has its own atomics and is also handed out
 * without the lock.
 */
#include "tests/support/stand_ins/dwmapi.h"

// The system's header is here for its types. Its declarations would import what this file exports.
#define DWMAPI STAND_IN_API HRESULT WINAPI
#define DWMAPI_(type) STAND_IN_API type WINAPI
#include <dwmapi.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "capture/win32/mutex.h"

namespace {

constexpr auto kCompositionDisabled = static_cast<HRESULT>(0x80263001);

test::FaultSwitch g_faults;

win32::Mutex g_lock;  // guards all below; owns no kernel object, as the library's locks do
bool g_composition = true;
bool g_switchable = true;
std::map<HWND, DWORD> g_cloaked;
std::map<HTHUMBNAIL, test::DwmThumbnail> g_thumbnails;
// Counted up before use, so the first handle is 1 and null is never given out. Handles are not
// used again: a released one stays unknown, and the map's order is the order of registration.
uintptr_t g_lastHandle = 0;
int g_strayReleases = 0;

bool IsTopLevel(HWND window) {
    // For a child window GA_ROOT gives the window at the top of its parents, which is another one.
    return IsWindow(window) && GetAncestor(window, GA_ROOT) == window;
}

// Raised for a thumbnail that was never registered, as strict as a DWM that lacks the thumbnail calls, which raises on
// any of them (Wine's); one that has them need not check the handle either.
constexpr DWORD kNoSuchThumbnail = 0xE0D70001;

// Runs the call's work on the thumbnail, unless the call is to fail.
template <typename Work>
HRESULT WithThumbnail(const char* call, HTHUMBNAIL handle, Work work) {
    // Held while the work runs, so the work must not call anything that takes g_lock.
    const std::lock_guard lock(g_lock);
    const auto found = g_thumbnails.find(handle);
    if (found == g_thumbnails.end()) {
        std::fprintf(stderr, "dwmapi stand-in: %s with a thumbnail that DWM never gave\n", call);
        std::fflush(stderr);
        RaiseException(kNoSuchThumbnail, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        return E_INVALIDARG;
    }
    // Asked only once the handle is known, so a stray handle does not use up a countdown.
    return g_faults.Fails(call) ? E_FAIL : work(found->second);
}

// As on Windows 10, a window with a sizing border shows none of it at the left, the right and the bottom: there it
// only takes the mouse.
RECT VisibleFrame(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // With a frame of 4 and a padding of 4, a window at 100, 100, 500, 400 gives 108, 100, 492,
    // 392. A maximised one keeps its whole rectangle.
    if ((GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME) && !IsZoomed(window)) {
        const int side = GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
        const int bottom = GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
        rect = {rect.left + side, rect.top, rect.right - side, rect.bottom - bottom};
    }
    return rect;
}

}  // namespace

DWMAPI DwmIsCompositionEnabled(BOOL* enabled) {
    const std::lock_guard lock(g_lock);
    *enabled = g_composition;
    return S_OK;
}

DWMAPI DwmEnableComposition(UINT action) {
    const std::lock_guard lock(g_lock);
    if (g_switchable) {
        g_composition = action == DWM_EC_ENABLECOMPOSITION;
    }
    return S_OK;
}

DWMAPI DwmGetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size) {
    const bool known = (attribute == DWMWA_CLOAKED && size == sizeof(DWORD)) ||
                       (attribute == DWMWA_EXTENDED_FRAME_BOUNDS && size == sizeof(RECT));
    // Checked before the window, so a wrong attribute or size gives E_INVALIDARG even for a window
    // that is gone.
    if (!known) {
        return E_INVALIDARG;
    }
    if (!IsWindow(window)) {
        return E_HANDLE;
    }
    if (attribute == DWMWA_EXTENDED_FRAME_BOUNDS) {
        *static_cast<RECT*>(value) = VisibleFrame(window);
        return S_OK;
    }
    // The lookup below asks contains first, because the map's operator[] would add an entry for a
    // window that was merely asked about.
    const std::lock_guard lock(g_lock);
    *static_cast<DWORD*>(value) = g_cloaked.contains(window) ? g_cloaked[window] : 0;
    return S_OK;
}

DWMAPI DwmRegisterThumbnail(HWND destination, HWND source, HTHUMBNAIL* handle) {
    DWORD process = 0;
    GetWindowThreadProcessId(destination, &process);
    // The destination must belong to the calling process; the source may belong to any.
    if (!IsTopLevel(destination) || !IsTopLevel(source) || destination == source || process != GetCurrentProcessId()) {
        return E_INVALIDARG;
    }
    const std::lock_guard lock(g_lock);
    // Comes before the fault switch, so a call refused for lack of composition is not counted
    // there.
    if (!g_composition) {
        return kCompositionDisabled;
    }
    if (g_faults.Fails(__func__)) {
        return E_FAIL;
    }
    *handle = reinterpret_cast<HTHUMBNAIL>(++g_lastHandle);
    // The other fields keep their defaults, so the thumbnail is invisible until an update says
    // otherwise.
    g_thumbnails[*handle] = {destination, source};
    return S_OK;
}

DWMAPI DwmUnregisterThumbnail(HTHUMBNAIL handle) {
    const std::lock_guard lock(g_lock);
    // A stray handle is counted here and not raised, unlike in WithThumbnail, so a test can read
    // the number afterwards.
    if (g_thumbnails.erase(handle) == 0) {
        ++g_strayReleases;
        return E_INVALIDARG;
    }
    return S_OK;
}

DWMAPI DwmQueryThumbnailSourceSize(HTHUMBNAIL handle, SIZE* size) {
    return WithThumbnail(__func__, handle, [=](const test::DwmThumbnail& thumbnail) {
        RECT rect{};
        // Fails once the source window has been destroyed, though its thumbnail is still
        // registered.
        if (!GetWindowRect(thumbnail.source, &rect)) {
            return E_INVALIDARG;
        }
        *size = {rect.right - rect.left, rect.bottom - rect.top};
        return S_OK;
    });
}

DWMAPI DwmUpdateThumbnailProperties(HTHUMBNAIL handle, const DWM_THUMBNAIL_PROPERTIES* properties) {
    return WithThumbnail(__func__, handle, [=](test::DwmThumbnail& thumbnail) {
        // A field whose flag is not set keeps what an earlier update gave it, and its value in the
        // properties is ignored.
        const auto take = [=](DWORD flag, auto& field, auto value) {
            if (properties->dwFlags & flag) {
                field = value;
            }
        };
        take(DWM_TNP_RECTDESTINATION, thumbnail.destinationRect, properties->rcDestination);
        take(DWM_TNP_RECTSOURCE, thumbnail.sourceRect, properties->rcSource);
        take(DWM_TNP_OPACITY, thumbnail.opacity, properties->opacity);
        take(DWM_TNP_VISIBLE, thumbnail.visible, properties->fVisible != FALSE);
        take(DWM_TNP_SOURCECLIENTAREAONLY, thumbnail.clientAreaOnly, properties->fSourceClientAreaOnly != FALSE);
        ++thumbnail.updates;
        return S_OK;
    });
}

namespace test {

void DwmStandInRead(DwmState& state) {
    const std::lock_guard lock(g_lock);
    state = {g_composition, {}, g_strayReleases};
    for (const auto& [handle, thumbnail] : g_thumbnails) {
        state.thumbnails.push_back(thumbnail);
    }
}

void DwmStandInReset() {
    g_faults.Reset();
    // Called before the lock below is taken, as it takes g_lock itself.
    DwmStandInSetComposition(true);
    const std::lock_guard lock(g_lock);
    g_cloaked.clear();
}

void DwmStandInSetComposition(bool on, bool switchable) {
    const std::lock_guard lock(g_lock);
    g_composition = on;
    g_switchable = switchable;
}

void DwmStandInCloak(HWND window, DWORD reason) {
    const std::lock_guard lock(g_lock);
    g_cloaked[window] = reason;
}

FaultSwitch* DwmStandInFaults() {
    return &g_faults;
}

}  // namespace test
