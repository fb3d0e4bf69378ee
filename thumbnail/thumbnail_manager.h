#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/win32/recursive_mutex.h"
#include "thumbnail/image.h"
#include "thumbnail/thumbnail.h"

// A source as it is listed or reported.
struct ThumbnailWindows {
    enum class Type { Window = 0, Screen = 1 };
    static constexpr int kNoId = 1000;  // ids count on from here

    int id = kNoId;
    HWND window = nullptr;  // of a screen, the desktop window
    Type type = Type::Window;
    std::wstring title;
    UniqueImage icon;
    UniqueImage snapshot;
};

struct ThumbnailScreenInfo {
    std::wstring deviceName;
    RECT rect{};       // in the coordinates of the virtual desktop
    RECT inDesktop{};  // as seen from its top-left corner, where the desktop window begins
};

// The sources under their ids, the thumbnails registered for them, and the monitor window that watches for changes.
//
// InitThumbnail and UninitThumbnail belong to the monitor window's thread, where the change callback runs too; only one
// manager can be initialised at a time. Everything else may be called from any thread, also from the callback and
// beside or after UninitThumbnail; only an initialised manager lists and registers. After the uninit, any thread may
// destroy it.
class RuvoThumbnailManager {
public:
    using SourcePtr = std::shared_ptr<ThumbnailWindows>;
    using ChangeCallback = std::function<void(WindowStatus, const SourcePtr&)>;

    // Subclasses the window to be its monitor window, or with null makes a hidden one.
    bool InitThumbnail(HWND window, ChangeCallback callback);
    bool UninitThumbnail();

    // Starts over: drops every thumbnail, lists screens and windows under new ids, and starts the poll. True unless
    // the manager is not initialised.
    bool FindThumbnailWindows(std::vector<SourcePtr>& list);

    // Uses the id up. True unless the manager is not initialised: the thumbnail is kept even when it shows nothing. A
    // null name means the source's title.
    bool RegisterThumbnail(HWND destination, int sourceId, const wchar_t* name, const RECT* destinationRect,
                           const RECT* clipRect);
    bool UnregisterThumbnail(int sourceId);
    bool UpdateThumbnail(int sourceId, const RECT* destinationRect, const RECT* clipRect);

    // Null, and -1, when there is none.
    std::shared_ptr<RuvoThumbnail> GetThumbnail(int sourceId) const;
    int GetThumbnailIdBySource(HWND window) const;

    // Carries out a RuvoWindowThumbnailShowCommand. Always true.
    static bool ShowSourceWindow(HWND window, uint32_t command);

    // Pictures: manager_images.cpp. Either may leave the image unset and still be true.

    // False when the window's program has no icon, or is this one.
    static bool GetIconBitsFromWindow(HWND window, UniqueImage& image);
    // False for a minimised window.
    static bool GetSnapshotBitsFromWindow(HWND window, UniqueImage& image, bool isScreen, const RECT& screenRect);

private:
    struct Source {
        HWND window = nullptr;
        std::optional<std::wstring> screen;  // the device name, when it is one
    };
    struct Registration {
        std::shared_ptr<RuvoThumbnail> thumbnail;
        bool isScreen = false;
    };
    struct Change {
        WindowStatus code;
        int id;
        HWND window;
        std::optional<std::wstring> screenTitle = {};  // when it is about a screen
    };

    static LRESULT CALLBACK MonitorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static BOOL CALLBACK EnumMonitorProc(HMONITOR monitor, HDC dc, RECT* rect, LPARAM screens);

    HWND Subclass(HWND window);
    HWND CreateMonitorWindow();
    std::wstring MonitorClassName() const;

    void ScreenChange();
    void CheckWindowsChange();
    // Ends early once the sources have been listed again, which makes the ids void.
    void Report(const std::vector<Change>& changes, uint64_t listing);
    void NotifyWindowChangeCallback(const Change& change);

    Source GetSource(int id) const;
    uint64_t CurrentListing() const;
    // With the lock held.
    void CalculateScreensRect();
    int AddSource(Source source);

    // These belong to the monitor window's thread.
    ChangeCallback m_callback;
    win32::UniqueWindow m_hiddenWindow;
    WNDPROC m_previousProcedure = nullptr;  // of a subclassed window

    // Guards all below. Never held while a window procedure or the callback may run: both may be the host's code.
    mutable win32::RecursiveMutex m_lock;
    std::map<int, Registration> m_thumbnails;
    std::map<int, Source> m_sources;  // whose ids have not been registered
    std::vector<ThumbnailScreenInfo> m_screens;
    HWND m_monitorWindow = nullptr;
    HWND m_desktopWindow = nullptr;  // null without a shell
    int m_lastId = ThumbnailWindows::kNoId;
    uint64_t m_listings = 0;  // begun so far
    int m_listingsUnderWay = 0;
};
