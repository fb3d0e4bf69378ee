#include <string_view>

#include "capture/control/capture_log.h"
#include "capture/control/screen_capture_impl.h"
#include "capture/pipeline/capture_provider.h"

namespace {

template <typename Item>
std::vector<Item> CopyList(const Item* items, int32_t count) {
    return items && count > 0 ? std::vector<Item>(items, items + count) : std::vector<Item>();
}

// A thumbnail's screen title is a caption, "----" and the device name.
std::string DeviceNameIn(std::string_view name) {
    constexpr std::string_view kSeparator = "----";
    const size_t separator = name.find(kSeparator);
    return std::string(separator == name.npos ? name : name.substr(separator + kSeparator.size()));
}

}  // namespace

template <typename Setter, typename... Arguments>
bool RuvoScreenCaptureImpl::PostChange(Setter setter, Arguments... arguments) {
    RunInMainThreadAsync([this, setter, ... arguments = std::move(arguments)] {
        std::invoke(setter, m_settings, arguments..., m_pProvider.get());
    });
    return true;
}

void RuvoScreenCaptureImpl::UpdateScreen(bool notify) {
    LOG_NOTICE(kTag, "%s", __func__);
    PostChange(&RuvoCaptureSettings::UpdateScreen, notify);
}

void RuvoScreenCaptureImpl::OnMouseLeftButtonDown() {
    PostChange(&RuvoCaptureSettings::StartClickAnimation);
}

void RuvoScreenCaptureImpl::SetFPS(uint32_t fps) {
    LOG_NOTICE(kTag, "%s grabber fps: %d", __func__, fps);
    PostChange(&RuvoCaptureSettings::SetFPS, fps);
}

void RuvoScreenCaptureImpl::SetExcludedWindows(const HWND* windows, int32_t count, bool add) {
    LOG_NOTICE(kTag, "%s iCount: %d", __func__, count);
    std::vector<HWND> list = CopyList(windows, count);
    for (HWND window : list) {
        LOG_NOTICE(kTag, "0x%X", Low32(window));
    }
    PostChange(&RuvoCaptureSettings::SetExcludedWindows, std::move(list), add);
}

void RuvoScreenCaptureImpl::SetCoverExcludedWindows(const HWND* windows, int32_t count, bool add) {
    LOG_NOTICE(kTag, "%s iCount: %d", __func__, count);
    PostChange(&RuvoCaptureSettings::SetCoverExcludedWindows, CopyList(windows, count), add);
}

void RuvoScreenCaptureImpl::SetTimeStampOffset(uint64_t offset) {
    LOG_NOTICE(kTag, "%s, timestamp offset: %llu", __func__, offset);
    PostChange(&RuvoCaptureSettings::SetTimeStampOffset, offset);
}

void RuvoScreenCaptureImpl::SetResolutionMode(uint32_t mode) {
    LOG_NOTICE(kTag, "%s, mode: %d", __func__, mode);
    PostChange(&RuvoCaptureSettings::SetResolutionMode, mode);
}

void RuvoScreenCaptureImpl::SetResolution(int32_t width, int32_t height) {
    LOG_NOTICE(kTag, "%s, resolution:(%d, %d)", __func__, width, height);
    PostChange(&RuvoCaptureSettings::SetResolution, width, height);
}

void RuvoScreenCaptureImpl::SetCursorExtent(bool everywhere) {
    LOG_NOTICE(kTag, "%s, global state: %d", __func__, everywhere);
    PostChange(&RuvoCaptureSettings::SetCursorExtent, everywhere);
}

void RuvoScreenCaptureImpl::SetCursorVisible(bool visible) {
    LOG_NOTICE(kTag, "%s, visible state: %d", __func__, visible);
    PostChange(&RuvoCaptureSettings::SetCursorVisible, visible);
}

void RuvoScreenCaptureImpl::EnableMouseClickAnimation(bool enable) {
    LOG_NOTICE(kTag, "%s, animation state: %d", __func__, enable);
    PostChange(&RuvoCaptureSettings::EnableMouseClickAnimation, enable);
}

void RuvoScreenCaptureImpl::SetWindowActive(bool active) {
    LOG_NOTICE(kTag, "%s, visible state: %d", __func__, active);
    PostChange(&RuvoCaptureSettings::SetWindowActive, active);
}

void RuvoScreenCaptureImpl::setCaptureVideoPixelFormat(uint32_t format) {
    LOG_NOTICE(kTag, "%s, format is %u", __func__, format);
    PostChange(&RuvoCaptureSettings::SetCaptureVideoPixelFormat, format);
}

bool RuvoScreenCaptureImpl::SetTargetWindow(HWND window) {
    LOG_NOTICE(kTag, "%s, window handle: %u", __func__, Low32(window));
    return PostChange(&RuvoCaptureSettings::SetTargetWindow, window);
}

bool RuvoScreenCaptureImpl::SetTargetWindows(const HWND* windows, int32_t count, bool add) {
    LOG_NOTICE(kTag, "%s iCount: %d", __func__, count);
    return PostChange(&RuvoCaptureSettings::SetTargetWindows, CopyList(windows, count), add);
}

bool RuvoScreenCaptureImpl::SetTargetWindowsAndConfig(const RuvoScreenCaptureWindowConfig* configs, int32_t count,
                                                      bool add) {
    LOG_NOTICE(kTag, "%s iCount: %d", __func__, count);
    std::vector<RuvoTargetWindowAndConfig> entries;
    for (const RuvoScreenCaptureWindowConfig& config : CopyList(configs, count)) {
        entries.push_back(
            {config.id, config.hwnd, CopyList(config.cover_excluded_windows, config.cover_excluded_count)});
    }
    return PostChange(&RuvoCaptureSettings::SetTargetWindowsAndConfig, std::move(entries), add);
}

bool RuvoScreenCaptureImpl::SetTargetWindowMode(uint32_t mode) {
    LOG_NOTICE(kTag, "%s, model: %u", __func__, mode);
    return PostChange(&RuvoCaptureSettings::SetTargetWindowMode, mode);
}

bool RuvoScreenCaptureImpl::SetTargetWindowMethod(uint32_t method) {
    LOG_NOTICE(kTag, "%s, Method: %u", __func__, method);
    return PostChange(&RuvoCaptureSettings::SetTargetWindowMethod, method);
}

bool RuvoScreenCaptureImpl::SetTargetWindowRect(int32_t left, int32_t top, int32_t width, int32_t height) {
    LOG_NOTICE(kTag, "%s, pos:(%d, %d), size:(%d, %d)", __func__, left, top, width, height);
    return PostChange(&RuvoCaptureSettings::SetTargetWindowRect, left, top, width, height);
}

bool RuvoScreenCaptureImpl::SetTargetRect(int32_t left, int32_t top, int32_t width, int32_t height) {
    LOG_NOTICE(kTag, "%s, pos:(%d, %d), size:(%d, %d)", __func__, left, top, width, height);
    return PostChange(&RuvoCaptureSettings::SetTargetRect, left, top, width, height);
}

bool RuvoScreenCaptureImpl::SetTargetScreen(const char* name) {
    name = name ? name : "";
    LOG_NOTICE(kTag, "%s, screen name: %s", __func__, name);
    RunInMainThreadAsync(
        [this, device = DeviceNameIn(name)] { m_settings.SetTargetScreen(device.c_str(), m_pProvider.get()); });
    return true;
}

bool RuvoScreenCaptureImpl::EnableExcludeSameProcess(bool enable) {
    LOG_NOTICE(kTag, "%s", __func__);
    RunInMainThreadAsync([this, enable] { m_settings.SetExcludeSameProcess(enable); });
    return true;
}

bool RuvoScreenCaptureImpl::EnableCaptureScreenWithEfficientWay(bool enable) {
    LOG_NOTICE(kTag, "%s", __func__);
    RunInMainThreadAsync([this, enable] { m_settings.SetEfficientWay(enable); });
    return true;
}
