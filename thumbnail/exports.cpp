#include "ruvo_screencapture.h"

#include "capture/control/export_support.h"
#include "thumbnail/thumbnail_log.h"
#include "thumbnail/thumbnail_proxy.h"

namespace {

using Proxy = RuvoThumbnailProxy;

// Calls a method of the proxy under a reference of its own. Before init and after uninit there is none: the result is
// 0.
template <typename Method, typename... Arguments>
auto CallProxy(Method method, Arguments... arguments) {
    using Result = std::invoke_result_t<Method, Proxy&, Arguments...>;
    const std::shared_ptr<Proxy> proxy = CallImpl(&RuvoScreenCaptureImpl::GetThumbnailProxy);
    return proxy ? std::invoke(method, *proxy, arguments...) : Result();
}

}  // namespace

void ruvo_windowthumbnail_find_windows_async(uint8_t) {}

ThumbnailWindowInfo* ruvo_windowthumbnail_find_windows(uint32_t* count) {
    LOG_NOTICE(kThumbnailTag, "%s", __func__);
    if (count) {
        *count = 0;
    }
    return CallProxy(&Proxy::FindWindows, count);
}

void ruvo_windowthumbnail_free_windows(ThumbnailWindowInfo* list, uint32_t count) {
    LOG_NOTICE(kThumbnailTag, "%s", __func__);
    Proxy::FreeWindows(list, count);
}

uint8_t ruvo_windowthumbnail_register(HWND destination, uint32_t id, const RECT* destination_rect,
                                      const RECT* destination_client_rect) {
    return CallProxy(&Proxy::Register, destination, id, destination_rect, destination_client_rect);
}

uint8_t ruvo_windowthumbnail_update(uint32_t id, const RECT* destination_rect, const RECT* destination_client_rect) {
    LOG_NOTICE(kThumbnailTag, "%s,thumbnail_id: %d", __func__, id);
    if (destination_rect) {
        LOG_NOTICE(kThumbnailTag, "destination_rect(%d,%d,%d,%d)", LOG_RECT(*destination_rect));
    }
    if (destination_client_rect) {
        LOG_NOTICE(kThumbnailTag, "destination_client_rect(%d,%d,%d,%d)", LOG_RECT(*destination_client_rect));
    }
    return CallProxy(&Proxy::Update, id, destination_rect, destination_client_rect);
}

uint8_t ruvo_windowthumbnail_window_checkStatus(uint64_t) {
    LOG_NOTICE(kThumbnailTag, "%s", __func__);
    return true;
}

uint8_t ruvo_windowthumbnail_unregister(uint32_t id) {
    LOG_NOTICE(kThumbnailTag, "%s", __func__);
    return CallProxy(&Proxy::Unregister, id);
}

uint8_t ruvo_windowthumbnail_show_source_window(HWND window, uint32_t command) {
    LOG_NOTICE(kThumbnailTag, "%s", __func__);
    return CallProxy(&Proxy::ShowWindow, window, command);
}

void ruvo_windowthumbnail_reg_window_status_change_notify(
    ruvo_windowthumbnail_window_status_change_notify_func callback, void* user_data) {
    LOG_NOTICE(kThumbnailTag, "%s", __func__);
    RegisterHostCallback(RuvoCallbackType::ThumbnailWindowStatus, callback, user_data);
}
