#include "ruvo_screencapture.h"

#include <cstdlib>

#include "capture/control/capture_log.h"
#include "capture/control/export_support.h"
#include "capture/control/utility.h"

namespace {

using Impl = RuvoScreenCaptureImpl;

constexpr char kTag[] = "SC";

const char* OrNull(const char* text) {
    return text ? text : "null";
}

template <typename Value>
void Store(Value* out, std::type_identity_t<Value> value) {
    if (out) {
        *out = value;
    }
}

}  // namespace

void ruvo_screencapture_init() {
    LOG_NOTICE(kTag, "%s", __func__);
    CallImpl(&Impl::Init);
}

void ruvo_screencapture_uninit() {
    LOG_NOTICE(kTag, "%s", __func__);
    CallImpl(&Impl::UnInit);
}

void ruvo_screencapture_set_log_level(uint32_t level, const char* folder) {
    LOG_NOTICE(kTag, "%s log level:%d log folder:%s", __func__, level, OrNull(folder));
    CallImpl(&Impl::SetLogLevel, level, folder);
}

void ruvo_screencapture_start_capture() {
    LOG_NOTICE(kTag, "%s", __func__);
    CallImpl(&Impl::StartCapture);
}

void ruvo_screencapture_stop_capture() {
    LOG_NOTICE(kTag, "%s", __func__);
    CallImpl(&Impl::StopCapture);
}

uint32_t ruvo_screencapture_is_capturing() {
    LOG_NOTICE(kTag, "%s", __func__);
    return CallImpl(&Impl::IsCapture);
}

uint32_t ruvo_screencapture_set_target_screen(const char* name) {
    LOG_NOTICE(kTag, "%s, %s", __func__, OrNull(name));
    return CallImpl(&Impl::SetTargetScreen, name);
}

uint32_t ruvo_screencapture_set_target_rect(void*, int32_t left, int32_t top, int32_t width, int32_t height) {
    LOG_NOTICE(kTag, "%s, left: %d, top: %d, width: %d, height: %d", __func__, left, top, width, height);
    return CallImpl(&Impl::SetTargetRect, left, top, width, height);
}

uint32_t ruvo_screencapture_set_target_window(HWND window) {
    LOG_NOTICE(kTag, "%s, %p", __func__, static_cast<void*>(window));
    return CallImpl(&Impl::SetTargetWindow, window);
}

uint32_t ruvo_screencapture_set_extra_target_windows(HWND* windows, int32_t count, uint8_t add) {
    LOG_NOTICE(kTag, "%s, count:%d", __func__, count);
    return CallImpl(&Impl::SetTargetWindows, windows, count, add != 0);
}

uint32_t ruvo_screencapture_set_extra_target_windows_and_config(RuvoScreenCaptureWindowConfig* configs, int32_t count,
                                                                uint8_t add) {
    LOG_NOTICE(kTag, "%s, count:%d", __func__, count);
    return CallImpl(&Impl::SetTargetWindowsAndConfig, configs, count, add != 0);
}

uint32_t ruvo_screencapture_set_target_window_mode(uint32_t mode) {
    LOG_NOTICE(kTag, "%s, %d", __func__, mode);
    return CallImpl(&Impl::SetTargetWindowMode, mode);
}

uint32_t ruvo_screencapture_set_capture_window_method(uint32_t method) {
    LOG_NOTICE(kTag, "%s, %d", __func__, method);
    return CallImpl(&Impl::SetTargetWindowMethod, method);
}

uint32_t ruvo_screencapture_set_target_window_rect(int32_t left, int32_t top, int32_t width, int32_t height) {
    LOG_NOTICE(kTag, "%s, rect: (%d, %d, %d, %d)", __func__, left, top, width, height);
    return CallImpl(&Impl::SetTargetWindowRect, left, top, width, height);
}

void ruvo_screencapture_activate_window_when_capturing(uint32_t enable) {
    LOG_NOTICE(kTag, "%s, %d", __func__, enable);
    CallImpl(&Impl::SetWindowActive, enable != 0);
}

void ruvo_screencapture_set_cover_excluded_windows(HWND* windows, int32_t count, uint8_t add) {
    LOG_NOTICE(kTag, "%s, count:%d", __func__, count);
    CallImpl(&Impl::SetCoverExcludedWindows, windows, count, add != 0);
}

uint32_t ruvo_screencapture_enable_exclude_same_process(uint8_t enable) {
    LOG_NOTICE(kTag, "%s, enable:%s", __func__, enable ? "true" : "false");
    return CallImpl(&Impl::EnableExcludeSameProcess, enable != 0);
}

void ruvo_screencapture_set_fps(uint32_t fps) {
    LOG_NOTICE(kTag, "%s, fps:%d", __func__, fps);
    CallImpl(&Impl::SetFPS, fps);
}

void ruvo_screencapture_set_resolution(uint32_t width, uint32_t height) {
    LOG_NOTICE(kTag, "%s, width: %d, height: %d", __func__, width, height);
    CallImpl(&Impl::SetResolution, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

void ruvo_screencapture_set_resolution_mode(uint32_t mode) {
    LOG_NOTICE(kTag, "%s, resolution_mode: %d", __func__, mode);
    CallImpl(&Impl::SetResolutionMode, mode);
}

void ruvo_screencapture_set_capture_video_pixel_format(uint32_t format) {
    LOG_NOTICE(kTag, "%s", __func__);
    CallImpl(&Impl::setCaptureVideoPixelFormat, format);
}

void ruvo_screencapture_set_timestamp_offset(uint64_t offset) {
    LOG_NOTICE(kTag, "%s, uOffset: %llu", __func__, offset);
    CallImpl(&Impl::SetTimeStampOffset, offset);
}

void ruvo_screencapture_set_excluded_windows(HWND* windows, int32_t count, uint8_t add) {
    LOG_NOTICE(kTag, "%s, count:%d", __func__, count);
    CallImpl(&Impl::SetExcludedWindows, windows, count, add != 0);
}

void ruvo_screencapture_set_cursor_visible(uint32_t visible) {
    LOG_NOTICE(kTag, "%s, %d", __func__, visible);
    CallImpl(&Impl::SetCursorVisible, visible != 0);
}

void ruvo_screencapture_set_cursor_extent(uint32_t extent) {
    LOG_NOTICE(kTag, "%s, %d", __func__, extent);
    CallImpl(&Impl::SetCursorExtent, extent == RUVO_CURSOR_EXTENT_EVERYWHERE);
}

void ruvo_screencapture_enable_click_animation(uint32_t enable) {
    LOG_NOTICE(kTag, "%s, %d", __func__, enable);
    CallImpl(&Impl::EnableMouseClickAnimation, enable != 0);
}

uint32_t ruvo_screencapture_enable_efficient_way_when_capturing_screen(uint8_t enable) {
    LOG_NOTICE(kTag, "%s, enable:%s", __func__, enable ? "true" : "false");
    return CallImpl(&Impl::EnableCaptureScreenWithEfficientWay, enable != 0);
}

RuvoScreenCaptureScreenItem* ruvo_screencapture_enum_screen_list(uint32_t* count) {
    LOG_NOTICE(kTag, "%s", __func__);
    Store(count, 0);
    return CallImpl(&Impl::EnumScreenList, count);
}

void ruvo_screencapture_free_screen_list(RuvoScreenCaptureScreenItem* list) {
    LOG_NOTICE(kTag, "%s", __func__);
    CallImpl(&Impl::FreeScreenList, list);
}

RuvoScreenCaptureWindowItem* ruvo_screencapture_enum_window_list(uint32_t include_iconic, uint32_t* count) {
    LOG_NOTICE(kTag, "%s", __func__);
    Store(count, 0);
    return CallImpl(&Impl::EnumWindowList, include_iconic != 0, count);
}

void ruvo_screencapture_free_window_list(RuvoScreenCaptureWindowItem* list) {
    LOG_NOTICE(kTag, "%s", __func__);
    CallImpl(&Impl::FreeWindowList, list);
}

const char* ruvo_screencapture_get_window_screen(HWND window) {
    LOG_NOTICE(kTag, "%s, %p", __func__, static_cast<void*>(window));
    return CallImpl(&Impl::GetWindowScreen, window);
}

bool ruvo_screencapture_get_window_rect(HWND window, RECT* rect) {
    LOG_NOTICE(kTag, "%s, %d", __func__, Low32(window));
    return CallImpl(&Impl::GetWindowRect, window, rect);
}

void ruvo_screencapture_get_virtual_desktop_rect(int32_t* left, int32_t* top, int32_t* width, int32_t* height) {
    LOG_NOTICE(kTag, "%s", __func__);
    const RECT desktop = RuvoScreenManager::GetVirtualDesktopRect();
    Store(left, desktop.left);
    Store(top, desktop.top);
    Store(width, std::abs(Utility::Width(desktop)));
    Store(height, std::abs(Utility::Height(desktop)));
}

void ruvo_screencapture_reg_capture_error_notify(ruvo_screencapture_capture_error_notify_func callback,
                                                 void* user_data) {
    LOG_NOTICE(kTag, "%s", __func__);
    RegisterHostCallback(RuvoCallbackType::CaptureError, callback, user_data);
}

void ruvo_screencapture_reg_captured_frame_available_notify(
    ruvo_screencapture_captured_frame_available_notify_func callback, void* user_data) {
    LOG_NOTICE(kTag, "%s", __func__);
    RegisterHostCallback(RuvoCallbackType::CapturedFrame, callback, user_data);
}

void ruvo_screencapture_reg_mutiple_captured_frame_available_notify(
    ruvo_screencapture_mutiple_captured_frame_available_notify_func callback, void* user_data) {
    LOG_NOTICE(kTag, "%s", __func__);
    RegisterHostCallback(RuvoCallbackType::MultipleCapturedFrame, callback, user_data);
}

void ruvo_screencapture_reg_mutiple_window_captured_frame_available_notify(
    ruvo_screencapture_mutiple_window_captured_frame_available_notify_func callback, void* user_data) {
    LOG_NOTICE(kTag, "%s", __func__);
    RegisterHostCallback(RuvoCallbackType::MultipleWindowCapturedFrame, callback, user_data);
}

void ruvo_screencapture_reg_captured_window_moved_notify(ruvo_screencapture_captured_window_moved_notify_func callback,
                                                         void* user_data) {
    LOG_NOTICE(kTag, "%s", __func__);
    RegisterHostCallback(RuvoCallbackType::WindowMoved, callback, user_data);
}

void ruvo_screencapture_reg_captured_window_status_change_notify(
    ruvo_screencapture_captured_window_status_change_notify_func callback, void* user_data) {
    LOG_NOTICE(kTag, "%s", __func__);
    RegisterHostCallback(RuvoCallbackType::WindowStatus, callback, user_data);
}

void ruvo_screencapture_reg_capture_dwm_composition_change_notify(
    ruvo_screencapture_capture_dwm_composition_change_notify_func callback, void* user_data) {
    LOG_NOTICE(kTag, "%s", __func__);
    RegisterHostCallback(RuvoCallbackType::DwmCompositionChange, callback, user_data);
}

void ruvo_screencapture_reg_capture_process_window_change_notify(
    ruvo_screencapture_capture_process_window_change_notify_func callback, void* user_data) {
    LOG_NOTICE(kTag, "%s", __func__);
    RegisterHostCallback(RuvoCallbackType::ProcessWindowChange, callback, user_data);
}
