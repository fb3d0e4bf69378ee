#include "thumbnail/thumbnail.h"

#include "capture/control/utility.h"
#include "thumbnail/thumbnail_log.h"

using Utility::IsRectValid;

RuvoThumbnail::RuvoThumbnail() : m_dwmEnabled(Utility::IsDwmCompositionEnabled()) {}

bool RuvoThumbnail::Register(HWND destination, HWND source, const RECT* destinationRect, const RECT* clipRect,
                             const RECT* sourceRect) {
    const std::lock_guard lock(m_lock);
    m_source = source;
    m_destination = destination;
    if (!source || !destination) {
        return false;
    }
    RECT client{};
    GetClientRect(destination, &client);
    const auto orClient = [&](const RECT* rect) { return rect && IsRectValid(*rect) ? *rect : client; };
    m_destinationRect = orClient(destinationRect);
    m_clipRect = orClient(clipRect);
    if (sourceRect) {
        m_sourceRect = *sourceRect;
    }

    if (!RegisterThumbnail(destination, source)) {
        return false;
    }
    if (!UpdateThumbnailEnableDWM(false)) {
        m_handle.reset();
        LOG_ERROR(kThumbnailTag, "%s, UpdateThumbnail error!", __func__);
        return false;
    }
    return true;
}

bool RuvoThumbnail::RegisterThumbnail(HWND destination, HWND source) {
    if (!m_dwmEnabled) {
        return false;
    }
    HTHUMBNAIL handle = nullptr;
    if (const HRESULT result = DwmRegisterThumbnail(destination, source, &handle); FAILED(result)) {
        LOG_ERROR(kThumbnailTag, "%s, RegisterThumbnail filed! hr = %08X", __func__, static_cast<unsigned>(result));
        return false;
    }
    m_handle.reset(handle);
    m_lastSourceSize = {};
    return true;
}

bool RuvoThumbnail::Unregister() {
    const std::lock_guard lock(m_lock);
    m_handle.reset();
    return true;
}

bool RuvoThumbnail::UpdateThumbnail(const RECT* destinationRect, const RECT* clipRect) {
    if (!m_dwmEnabled) {
        return true;
    }
    const std::lock_guard lock(m_lock);
    if (clipRect && IsRectValid(*clipRect)) {
        m_clipRect = *clipRect;
    }
    if (destinationRect) {
        m_destinationRect = *destinationRect;
    }
    return UpdateThumbnailEnableDWM(destinationRect != nullptr);
}

bool RuvoThumbnail::UpdateThumbnailEnableDWM(bool force) {
    // A handle that DWM never gave is refused here: not every DWM checks the handles it is given.
    if (!m_handle) {
        return false;
    }
    SIZE size{};
    HRESULT result = DwmQueryThumbnailSourceSize(m_handle.get(), &size);
    if (SUCCEEDED(result) && size.cx >= 1 && size.cy >= 1) {
        const DWM_THUMBNAIL_PROPERTIES properties = PropertiesFor(size);
        const bool resized = size.cx != m_lastSourceSize.cx || size.cy != m_lastSourceSize.cy;
        if (force || resized || !properties.fVisible) {
            m_lastSourceSize = size;
            result = DwmUpdateThumbnailProperties(m_handle.get(), &properties);
        }
    }
    if (FAILED(result)) {
        LOG_ERROR(kThumbnailTag, "%s, UpdateThumbnail filed! hr = %08X", __func__, static_cast<unsigned>(result));
    }
    return SUCCEEDED(result);
}

DWM_THUMBNAIL_PROPERTIES RuvoThumbnail::PropertiesFor(SIZE sourceSize) const {
    DWM_THUMBNAIL_PROPERTIES properties{};
    properties.dwFlags = DWM_TNP_OPACITY | DWM_TNP_VISIBLE | DWM_TNP_SOURCECLIENTAREAONLY;
    properties.opacity = MAXBYTE;

    // A screen keeps its own shape, not that of the desktop it is cut from.
    const RECT part = IsRectValid(m_sourceRect) ? m_sourceRect : RECT{0, 0, sourceSize.cx, sourceSize.cy};
    const RECT fitted = FitRectToAspect(m_destinationRect, {Utility::Width(part), Utility::Height(part)});
    if (const RECT visible = Utility::Intersection(fitted, m_clipRect); IsRectValid(visible)) {
        properties.dwFlags |= DWM_TNP_RECTDESTINATION | DWM_TNP_RECTSOURCE;
        properties.fVisible = TRUE;
        properties.rcDestination = visible;
        properties.rcSource = MapClipToSource(fitted, m_clipRect, part);
    }
    return properties;
}

HWND RuvoThumbnail::GetSourceWindow() const {
    const std::lock_guard lock(m_lock);
    return m_source;
}

HWND RuvoThumbnail::GetDestinationWindow() const {
    const std::lock_guard lock(m_lock);
    return m_destination;
}

std::wstring RuvoThumbnail::GetName() const {
    const std::lock_guard lock(m_lock);
    return m_name;
}

void RuvoThumbnail::SetSourceWindow(HWND source) {
    const std::lock_guard lock(m_lock);
    m_source = source;
}

void RuvoThumbnail::SetName(std::wstring name) {
    const std::lock_guard lock(m_lock);
    m_name = std::move(name);
}
