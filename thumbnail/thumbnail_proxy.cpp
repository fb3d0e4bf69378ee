#include "thumbnail/thumbnail_proxy.h"

#include <new>

#include "capture/control/capture_settings.h"
#include "capture/control/utility.h"
#include "capture/win32/gdi.h"
#include "thumbnail/icon_helper.h"
#include "thumbnail/thumbnail_log.h"

namespace {

// An array for FreeWindows, which takes the images from the sources; null when there is no memory for it.
ThumbnailWindowInfo* MakeRecords(std::span<const RuvoThumbnailManager::SourcePtr> sources) {
    const bool dwmEnabled = Utility::IsDwmCompositionEnabled();
    auto* const records = new (std::nothrow) ThumbnailWindowInfo[sources.size()]{};
    for (size_t i = 0; records && i < sources.size(); ++i) {
        ThumbnailWindows& source = *sources[i];
        ThumbnailWindowInfo& record = records[i];
        record.id = static_cast<uint32_t>(source.id);
        record.hwnd = source.window;
        Utility::CopyText(record.title, Utility::WStringToUtf8(source.title));
        record.icon = source.icon.release();
        record.snapshot = source.snapshot.release();
        record.is_screen = source.type == ThumbnailWindows::Type::Screen;
        record.dwm_enabled = dwmEnabled;
    }
    return records;
}

}  // namespace

bool RuvoThumbnailProxy::Init(HWND window) {
    if (!m_initialised) {
        LOG_NOTICE(kThumbnailTag, "%s, start!", __func__);
        m_initialised =
            m_manager.InitThumbnail(window, std::bind_front(&RuvoThumbnailProxy::NotifyWindowChangeCallback, this));
        if (!m_initialised) {
            LOG_ERROR(kThumbnailTag, "%s, init error!", __func__);
        }
    }
    return m_initialised;
}

bool RuvoThumbnailProxy::UnInit() {
    if (m_initialised) {
        LOG_NOTICE(kThumbnailTag, "%s, start!", __func__);
        m_initialised = !m_manager.UninitThumbnail();
        if (m_initialised) {
            LOG_ERROR(kThumbnailTag, "%s, uninit error!", __func__);
        }
    }
    return !m_initialised;
}

ThumbnailWindowInfo* RuvoThumbnailProxy::FindWindows(uint32_t* count) {
    LOG_NOTICE(kThumbnailTag, "%s, start!", __func__);
    if (!count) {
        return nullptr;
    }
    *count = 0;
    std::vector<RuvoThumbnailManager::SourcePtr> sources;
    if (!m_manager.FindThumbnailWindows(sources)) {
        LOG_ERROR(kThumbnailTag, "%s, findwindows error!", __func__);
        return nullptr;
    }
    ThumbnailWindowInfo* const list = MakeRecords(sources);
    *count = list ? static_cast<uint32_t>(sources.size()) : 0;
    return list;
}

void RuvoThumbnailProxy::FreeWindows(ThumbnailWindowInfo* list, uint32_t count) {
    LOG_NOTICE(kThumbnailTag, "%s, start!,Count=%d", __func__, count);
    if (!list) {
        return;
    }
    for (const ThumbnailWindowInfo& record : std::span(list, count)) {
        RuvoIconHelper::FreeBmpBits(record.icon);
        RuvoIconHelper::FreeBmpBits(record.snapshot);
    }
    delete[] list;
}

bool RuvoThumbnailProxy::SetDestinationClientRect(const RECT* rect) {
    MergeDestinationClientRect(rect);
    return true;
}

RECT RuvoThumbnailProxy::MergeDestinationClientRect(const RECT* rect) {
    const std::lock_guard lock(m_lock);
    if (rect) {
        m_destinationClientRect = *rect;
    }
    return m_destinationClientRect;
}

bool RuvoThumbnailProxy::Register(HWND destination, uint32_t sourceId, const RECT* destinationRect,
                                  const RECT* destinationClientRect) {
    LOG_NOTICE(kThumbnailTag, "%s, start!", __func__);
    const RECT clip = MergeDestinationClientRect(destinationClientRect);
    return m_manager.RegisterThumbnail(destination, static_cast<int>(sourceId), nullptr, destinationRect, &clip);
}

bool RuvoThumbnailProxy::Unregister(uint32_t sourceId) {
    return m_manager.UnregisterThumbnail(static_cast<int>(sourceId));
}

bool RuvoThumbnailProxy::Update(uint32_t sourceId, const RECT* destinationRect, const RECT* destinationClientRect) {
    return m_manager.UpdateThumbnail(static_cast<int>(sourceId), destinationRect, destinationClientRect);
}

bool RuvoThumbnailProxy::ShowWindow(HWND window, uint32_t command) {
    LOG_NOTICE(kThumbnailTag, "%s, start! Cmd = %d", __func__, command);
    return m_manager.ShowSourceWindow(window, command);
}

void RuvoThumbnailProxy::NotifyWindowChangeCallback(WindowStatus code,
                                                    const RuvoThumbnailManager::SourcePtr& source) const {
    LOG_NOTICE(kThumbnailTag, "%s, start! ChangeCode = %d", __func__, code);
    const RuvoCallbackEntry callback = m_settings->GetCallback(RuvoCallbackType::ThumbnailWindowStatus);
    if (ThumbnailWindowInfo* const record = callback ? MakeRecords({&source, 1}) : nullptr) {
        callback.Call<ruvo_windowthumbnail_window_status_change_notify_func>(static_cast<uint32_t>(code), record);
        FreeWindows(record, 1);
    }
}

bool RuvoThumbnailProxy::SaveBmpFile(const char* path, const void* bits, uint32_t width, uint32_t height) {
    return win32::SaveBmp(path, bits, width, height);
}
