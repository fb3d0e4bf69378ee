#pragma once

#include <mutex>

#include "capture/win32/mutex.h"
#include "thumbnail/thumbnail_manager.h"

class RuvoCaptureSettings;

// What the thumbnail exports call: it turns the manager's sources into the host's records.
//
// Init and UnInit belong to the API thread. The rest may be called from any thread that holds a reference, also beside
// or after UnInit, which leaves nothing behind that the last holder could not destroy on its own thread.
class RuvoThumbnailProxy {
public:
    explicit RuvoThumbnailProxy(const RuvoCaptureSettings* settings) : m_settings(settings) {}
    ~RuvoThumbnailProxy() { UnInit(); }

    // See RuvoThumbnailManager::InitThumbnail for the window. Each returns whether its state has been reached.
    bool Init(HWND window);
    bool UnInit();

    ThumbnailWindowInfo* FindWindows(uint32_t* count);
    // Static, because a list may outlive the proxy that made it.
    static void FreeWindows(ThumbnailWindowInfo* list, uint32_t count);

    // The clip of the registrations that bring none. Null keeps it.
    bool SetDestinationClientRect(const RECT* rect);
    bool Register(HWND destination, uint32_t sourceId, const RECT* destinationRect, const RECT* destinationClientRect);
    bool Unregister(uint32_t sourceId);
    bool Update(uint32_t sourceId, const RECT* destinationRect, const RECT* destinationClientRect);
    bool ShowWindow(HWND window, uint32_t command);

    // For diagnosis; see win32::SaveBmp.
    static bool SaveBmpFile(const char* path, const void* bits, uint32_t width, uint32_t height);

private:
    void NotifyWindowChangeCallback(WindowStatus code, const RuvoThumbnailManager::SourcePtr& source) const;
    // Sets and reads in one step, so that a registration never gets the clip of one on another thread.
    RECT MergeDestinationClientRect(const RECT* rect);

    RuvoThumbnailManager m_manager;
    const RuvoCaptureSettings* const m_settings;

    win32::Mutex m_lock;  // guards m_destinationClientRect
    RECT m_destinationClientRect{};

    bool m_initialised = false;
};
