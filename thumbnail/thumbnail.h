#pragma once

#include <mutex>
#include <string>

#include "capture/win32/dwm.h"
#include "capture/win32/mutex.h"

// A live picture of a source window, or of a part of it, that DWM draws into a window of the host.
//
// Any thread may call it. If composition was off when it was made, it never talks to DWM.
class RuvoThumbnail {
public:
    RuvoThumbnail();

    // A destination or clip that is null or empty means the destination window's client area; such a source rectangle
    // means the whole source.
    bool Register(HWND destination, HWND source, const RECT* destinationRect, const RECT* clipRect,
                  const RECT* sourceRect);
    bool Unregister();

    // Null keeps a rectangle, and so does an empty clip. A thumbnail that stays in view is sent to DWM again only with
    // a destination, or when the source has changed its size. False, and DWM is not asked, when DWM refused the
    // registration.
    bool UpdateThumbnail(const RECT* destinationRect, const RECT* clipRect);

    HWND GetSourceWindow() const;
    HWND GetDestinationWindow() const;
    std::wstring GetName() const;
    void SetSourceWindow(HWND source);
    void SetName(std::wstring name);

    // The arithmetic, in single precision and truncated: placement.cpp

    // The largest rectangle of the source's shape in the middle of the destination; empty when either of them is.
    static RECT FitRectToAspect(const RECT& destination, SIZE source);
    // The part of `source` that shows inside `clip` when all of it is stretched over `fitted`; empty when none does.
    static RECT MapClipToSource(const RECT& fitted, const RECT& clip, const RECT& source);

private:
    // With the lock held.
    bool RegisterThumbnail(HWND destination, HWND source);
    bool UpdateThumbnailEnableDWM(bool force);
    DWM_THUMBNAIL_PROPERTIES PropertiesFor(SIZE sourceSize) const;

    const bool m_dwmEnabled;

    mutable win32::Mutex m_lock;  // guards all below; nothing that is done under it waits for a window
    HWND m_source = nullptr;
    HWND m_destination = nullptr;
    std::wstring m_name;
    RECT m_destinationRect{};  // this and the clip are in the destination's client coordinates
    RECT m_clipRect{};
    RECT m_sourceRect{};
    win32::UniqueThumbnail m_handle;
    SIZE m_lastSourceSize{};  // when properties were last sent
};
