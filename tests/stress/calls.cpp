#include "tests/stress/calls.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "ruvo_screencapture.h"
#include "tests/stress/journal.h"
#include "tests/support/frame.h"

namespace stress {

// Where a callback may call an export.
enum class FromCallback {
    Never,
    Capture,  // from the callbacks on the capture thread only
    Any,      // from the thumbnail callback on the API thread too
};

struct Calls::Export {
    const char* name;
    double weight;  // how often it is picked, against the others
    FromCallback fromCallback;
    void (*call)(Calls& calls, Random& random);
};

namespace {

std::string Hex(const void* pointer) {
    char text[24];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

std::string Numbers(std::initializer_list<int64_t> numbers) {
    std::string text;
    for (int64_t number : numbers) {
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    }
    return text;
}

// A value of the enumeration's range, or just outside it, or far outside.
uint32_t SomeEnum(Random& random, uint32_t low, uint32_t high) {
    switch (Between(random, 0, 9)) {
        case 0:
            return high + 1;
        case 1:
            return Between<uint32_t>(random, 0, UINT32_MAX);
        default:
            return Between(random, low, high);
    }
}

uint32_t SomeBool(Random& random) {
    return Chance(random, 0.1) ? Between<uint32_t>(random, 2, UINT32_MAX) : Between(random, 0, 1);
}

uint8_t SomeAdd(Random& random) {
    return Chance(random, 0.1) ? Between<uint8_t>(random, 2, 255) : Between<uint8_t>(random, 0, 1);
}

// A rectangle as left, top, width, height: often a small one on the screen, otherwise anything.
std::array<int32_t, 4> SomeArea(Random& random) {
    if (Chance(random, 0.6)) {
        return {Between(random, 0, 1700), Between(random, 0, 900), Between(random, 16, 400), Between(random, 16, 300)};
    }
    const auto any = [&] { return Between<int32_t>(random, INT32_MIN, INT32_MAX); };
    const auto nearby = [&] { return Between(random, -3000, 3000); };
    return Chance(random, 0.5) ? std::array{nearby(), nearby(), nearby(), nearby()}
                               : std::array{any(), any(), any(), any()};
}

RECT SomeRect(Random& random) {
    switch (Between(random, 0, 4)) {
        case 0:
            return {};
        case 1:
            return {50, 50, 10, 10};  // inside out
        case 2:
            return {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        default: {
            const LONG left = Between(random, -20, 300);
            const LONG top = Between(random, -20, 300);
            return {left, top, left + Between(random, 0, 400), top + Between(random, 0, 300)};
        }
    }
}

// A list argument: the array, or null, with a count that the header allows for it.
template <typename Item>
std::pair<Item*, int32_t> SomeList(Random& random, std::vector<Item>& items) {
    if (Chance(random, 0.1)) {
        return {nullptr, Between(random, -2, 5)};
    }
    const int32_t size = static_cast<int32_t>(items.size());
    return {items.data(), Chance(random, 0.15) ? Between(random, -2, 0) : Between(random, 0, size)};
}

std::string SomeScreenName(Random& random) {
    switch (Between(random, 0, 6)) {
        case 0:
            return "";
        case 1:
            return "\\\\.\\DISPLAY1";
        case 2:
            return "Screen 1----\\\\.\\DISPLAY1";
        case 3:
            return "a----b----\\\\.\\DISPLAY1";
        case 4:
            return std::string(Between(random, 30, 600), 'x');
        case 5:
            return "\\\\.\\DISPLAY9";
        default:
            return "----";
    }
}

bool IsTerminated(const char* text, size_t size) {
    return std::memchr(text, 0, size) != nullptr;
}

void CheckImage(const ThumbnailImage* image, const char* what) {
    if (image && (image->width <= 0 || image->height == 0 || !image->bits ||
                  int64_t{image->size} != int64_t{4} * image->width * std::abs(int64_t{image->height}))) {
        journal::Fail(std::string("a thumbnail's ") + what +
                      " does not hold together: " + Numbers({image->width, image->height, image->size}));
    }
    if (image) {
        volatile uint8_t last = image->bits[image->size - 1];
        (void)last;
    }
}

// A source that was listed or added has an id that the library gave; a removal may report any id it was shown.
void CheckThumbnailRecord(const ThumbnailWindowInfo& record, bool given = true) {
    constexpr uint32_t kFirstId = 1001;
    if (!IsTerminated(record.title, sizeof record.title) || record.reserved1 != 0 || (given && record.id < kFirstId)) {
        journal::Fail("a thumbnail record does not hold together, id " + std::to_string(record.id));
    }
    CheckImage(record.icon, "icon");
    CheckImage(record.snapshot, "snapshot");
}

}  // namespace

// The callbacks, each registered with the Calls as its user data.
struct Callbacks {
    static Calls& Of(void* userData) { return *static_cast<Calls*>(userData); }

    // Counts the call, and now and then calls exports from inside it.
    static void Heard(void* userData, const char* what, bool onApiThread = false) {
        Calls& calls = Of(userData);
        ++calls.m_callbacks;
        calls.m_apiCallbacks += onApiThread;
        thread_local bool named = false;
        if (!named) {
            journal::NameThread(onApiThread ? "library's API thread" : "library's capture thread");
            named = true;
        }
        const journal::Entry entry(what);
        calls.CallFromCallback(onApiThread);
    }

    static void Error(uint32_t, void* userData) { Heard(userData, "error callback"); }

    static void Frame(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat* format, uint64_t,
                      uint32_t timeScale, void* userData) {
        Of(userData).OnFrame(data, length, format, timeScale);
        Heard(userData, "frame callback");
    }

    static void KeyedFrame(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat* format, uint64_t,
                           uint32_t timeScale, uint64_t, void* userData) {
        Of(userData).OnFrame(data, length, format, timeScale);
        Heard(userData, "frame callback by handle");
    }

    static void IdFrame(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat* format, uint64_t,
                        uint32_t timeScale, uint32_t, void* userData) {
        Of(userData).OnFrame(data, length, format, timeScale);
        Heard(userData, "frame callback by id");
    }

    static void Moved(HWND, int32_t, int32_t, int32_t, int32_t, void* userData) {
        Heard(userData, "window moved callback");
    }

    static void Status(uint32_t status, HWND, const RECT* rect, void* userData) {
        if (!rect || status > RUVO_WINDOW_STATUS_RELATED_WINDOWS_GONE) {
            journal::Fail("a window status " + std::to_string(status) + " came with rectangle " + Hex(rect));
        }
        volatile LONG right = rect->right;
        (void)right;
        Heard(userData, "window status callback");
    }

    static void Composition(uint8_t value, void* userData) {
        if (value > 1) {
            journal::Fail("composition was reported as " + std::to_string(value));
        }
        Heard(userData, "composition callback");
    }

    static void ProcessWindow(uint32_t code, const RuvoScreenCaptureProcessWindowInfo* info, void* userData) {
        if (code != RUVO_PROCESS_WINDOW_SLIDE_SHOW || !info || !IsTerminated(info->title, sizeof info->title) ||
            !IsTerminated(info->process_path, sizeof info->process_path)) {
            journal::Fail("a process window was reported with code " + std::to_string(code));
        }
        Heard(userData, "process window callback");
    }

    static void Thumbnail(uint32_t status, ThumbnailWindowInfo* window, void* userData) {
        if (!window || (status != RUVO_THUMBNAIL_STATUS_ADDED && status != RUVO_THUMBNAIL_STATUS_REMOVED &&
                        status != RUVO_THUMBNAIL_STATUS_TITLE_CHANGED)) {
            journal::Fail("a thumbnail status " + std::to_string(status) + " came with record " + Hex(window));
        }
        CheckThumbnailRecord(*window, status == RUVO_THUMBNAIL_STATUS_ADDED);
        Of(userData).m_arena.AddThumbnailIds({window->id});
        Heard(userData, "thumbnail callback", true);
    }
};

// The exports, one entry each: all that the header declares.
struct Exports {
    using Export = Calls::Export;

    static void Register(Calls& calls, Random& random, auto registration, auto callback) {
        registration(Chance(random, 0.1) ? nullptr : callback, &calls);
    }

    static const std::vector<Export>& All() {
        using F = FromCallback;
        // Stops and uninits are rare, so that frames flow most of the time; the cycler adds its own.
        static const std::vector<Export> all = {
            {"ruvo_screencapture_init", 0.1, F::Capture, [](Calls&, Random&) { ruvo_screencapture_init(); }},
            {"ruvo_screencapture_uninit", 0.02, F::Never, [](Calls&, Random&) { ruvo_screencapture_uninit(); }},
            {"ruvo_screencapture_set_log_level", 2, F::Any,
             [](Calls& calls, Random& random) {
                 // Debug writes a line for every call and flushes it; keep it rare.
                 const uint32_t level = Chance(random, 0.05) ? uint32_t{RUVO_LOG_LEVEL_DEBUG} : SomeEnum(random, 0, 3);
                 const std::string folder =
                     Chance(random, 0.2) ? std::string(Between(random, 480, 600), 'f') : calls.m_logFolder;
                 journal::Entry entry("  level and folder", Numbers({level, int64_t(folder.size())}));
                 switch (Between(random, 0, 3)) {
                     case 0:
                         ruvo_screencapture_set_log_level(level, nullptr);
                         break;
                     case 1:
                         ruvo_screencapture_set_log_level(level, "");
                         break;
                     default:
                         ruvo_screencapture_set_log_level(level, folder.c_str());
                 }
             }},
            {"ruvo_screencapture_start_capture", 10, F::Any,
             [](Calls&, Random&) { ruvo_screencapture_start_capture(); }},
            {"ruvo_screencapture_stop_capture", 0.05, F::Capture,
             [](Calls&, Random&) { ruvo_screencapture_stop_capture(); }},
            {"ruvo_screencapture_is_capturing", 4, F::Capture,
             [](Calls&, Random&) {
                 if (ruvo_screencapture_is_capturing() > 1) {
                     journal::Fail("is_capturing answered more than 1");
                 }
             }},
            {"ruvo_screencapture_set_target_screen", 4, F::Any,
             [](Calls&, Random& random) {
                 const std::string name = SomeScreenName(random);
                 ruvo_screencapture_set_target_screen(Chance(random, 0.2) ? nullptr : name.c_str());
             }},
            {"ruvo_screencapture_set_target_rect", 5, F::Any,
             [](Calls&, Random& random) {
                 const auto [left, top, width, height] = SomeArea(random);
                 journal::Entry entry("  rect", Numbers({left, top, width, height}));
                 ruvo_screencapture_set_target_rect(reinterpret_cast<void*>(Between<uintptr_t>(random, 0, 100)), left,
                                                    top, width, height);
             }},
            {"ruvo_screencapture_set_target_window", 5, F::Any,
             [](Calls& calls, Random& random) {
                 const HWND window = calls.m_arena.PickWindow(random);
                 journal::Entry entry("  window", Hex(window));
                 ruvo_screencapture_set_target_window(window);
             }},
            {"ruvo_screencapture_set_extra_target_windows", 4, F::Any,
             [](Calls& calls, Random& random) {
                 std::vector<HWND> windows = calls.m_arena.PickWindows(random);
                 const auto [list, count] = SomeList(random, windows);
                 ruvo_screencapture_set_extra_target_windows(list, count, SomeAdd(random));
             }},
            {"ruvo_screencapture_set_extra_target_windows_and_config", 4, F::Any,
             [](Calls& calls, Random& random) {
                 std::vector<std::vector<HWND>> covers(Between(random, 0, 4));
                 std::vector<RuvoScreenCaptureWindowConfig> configs;
                 for (auto& cover : covers) {
                     cover = calls.m_arena.PickWindows(random);
                     const auto [list, count] = SomeList(random, cover);
                     configs.push_back({Between(random, -2, 8), calls.m_arena.PickWindow(random), list, count});
                 }
                 const auto [list, count] = SomeList(random, configs);
                 ruvo_screencapture_set_extra_target_windows_and_config(list, count, SomeAdd(random));
             }},
            {"ruvo_screencapture_set_target_window_mode", 2, F::Any,
             [](Calls&, Random& random) { ruvo_screencapture_set_target_window_mode(SomeEnum(random, 0, 5)); }},
            {"ruvo_screencapture_set_capture_window_method", 2, F::Any,
             [](Calls&, Random& random) { ruvo_screencapture_set_capture_window_method(SomeEnum(random, 0, 3)); }},
            {"ruvo_screencapture_set_target_window_rect", 2, F::Any,
             [](Calls&, Random& random) {
                 const auto [left, top, width, height] = SomeArea(random);
                 ruvo_screencapture_set_target_window_rect(left % 500, top % 500, width, height);
             }},
            {"ruvo_screencapture_activate_window_when_capturing", 1, F::Any,
             [](Calls&, Random& random) { ruvo_screencapture_activate_window_when_capturing(SomeBool(random)); }},
            {"ruvo_screencapture_set_cover_excluded_windows", 2, F::Any,
             [](Calls& calls, Random& random) {
                 std::vector<HWND> windows = calls.m_arena.PickWindows(random);
                 const auto [list, count] = SomeList(random, windows);
                 ruvo_screencapture_set_cover_excluded_windows(list, count, SomeAdd(random));
             }},
            {"ruvo_screencapture_enable_exclude_same_process", 1, F::Any,
             [](Calls&, Random& random) { ruvo_screencapture_enable_exclude_same_process(SomeAdd(random)); }},
            {"ruvo_screencapture_set_fps", 4, F::Any,
             [](Calls&, Random& random) {
                 const uint32_t fast[] = {60, 240, 500, 500};
                 ruvo_screencapture_set_fps(Chance(random, 0.6) ? fast[Between(random, 0, 3)]
                                                                : SomeEnum(random, 0, 500));
             }},
            {"ruvo_screencapture_set_resolution", 3, F::Any,
             [](Calls&, Random& random) {
                 uint32_t width = 0;
                 uint32_t height = 0;
                 switch (Between(random, 0, 9)) {
                     case 0:
                         width = Between<uint32_t>(random, 0, UINT32_MAX);
                         height = Between<uint32_t>(random, 0, UINT32_MAX);
                         break;
                     case 1:  // past the most pixels that the library takes
                         width = 20000;
                         height = 7000;
                         break;
                     case 2:
                     case 3:
                         break;
                     default:
                         width = Between(random, 1, 1280);
                         height = Between(random, 1, 720);
                 }
                 journal::Entry entry("  size", Numbers({width, height}));
                 ruvo_screencapture_set_resolution(width, height);
             }},
            {"ruvo_screencapture_set_resolution_mode", 2, F::Any,
             [](Calls&, Random& random) { ruvo_screencapture_set_resolution_mode(SomeEnum(random, 0, 2)); }},
            {"ruvo_screencapture_set_capture_video_pixel_format", 4, F::Any,
             [](Calls&, Random& random) { ruvo_screencapture_set_capture_video_pixel_format(SomeEnum(random, 0, 4)); }},
            {"ruvo_screencapture_set_timestamp_offset", 1, F::Any,
             [](Calls&, Random& random) {
                 const uint64_t offsets[] = {0, 1, Between<uint64_t>(random, 0, UINT64_MAX), UINT64_MAX};
                 ruvo_screencapture_set_timestamp_offset(offsets[Between(random, 0, 3)]);
             }},
            {"ruvo_screencapture_set_excluded_windows", 2, F::Any,
             [](Calls& calls, Random& random) {
                 std::vector<HWND> windows = calls.m_arena.PickWindows(random);
                 const auto [list, count] = SomeList(random, windows);
                 ruvo_screencapture_set_excluded_windows(list, count, SomeAdd(random));
             }},
            {"ruvo_screencapture_set_cursor_visible", 1, F::Any,
             [](Calls&, Random& random) { ruvo_screencapture_set_cursor_visible(SomeBool(random)); }},
            {"ruvo_screencapture_set_cursor_extent", 1, F::Any,
             [](Calls&, Random& random) { ruvo_screencapture_set_cursor_extent(SomeBool(random)); }},
            {"ruvo_screencapture_enable_click_animation", 1, F::Any,
             [](Calls&, Random& random) { ruvo_screencapture_enable_click_animation(SomeBool(random)); }},
            {"ruvo_screencapture_enable_efficient_way_when_capturing_screen", 1, F::Any,
             [](Calls&, Random& random) {
                 ruvo_screencapture_enable_efficient_way_when_capturing_screen(SomeAdd(random));
             }},
            {"ruvo_screencapture_enum_screen_list", 2, F::Capture,
             [](Calls&, Random& random) {
                 uint32_t count = 7;
                 RuvoScreenCaptureScreenItem* list =
                     ruvo_screencapture_enum_screen_list(Chance(random, 0.1) ? nullptr : &count);
                 for (uint32_t i = 0; list && i < count; ++i) {
                     if (!IsTerminated(list[i].name, sizeof list[i].name) || list[i].is_primary > 1) {
                         journal::Fail("a listed screen does not hold together");
                     }
                 }
                 ruvo_screencapture_free_screen_list(list);
             }},
            {"ruvo_screencapture_free_screen_list", 1, F::Any,
             [](Calls&, Random&) { ruvo_screencapture_free_screen_list(nullptr); }},
            {"ruvo_screencapture_enum_window_list", 2, F::Any,
             [](Calls&, Random& random) {
                 uint32_t count = 7;
                 RuvoScreenCaptureWindowItem* list =
                     ruvo_screencapture_enum_window_list(SomeBool(random), Chance(random, 0.1) ? nullptr : &count);
                 for (uint32_t i = 0; list && i < count; ++i) {
                     if (!IsTerminated(list[i].title, sizeof list[i].title) ||
                         !IsTerminated(list[i].process_name, sizeof list[i].process_name)) {
                         journal::Fail("a listed window does not hold together");
                     }
                 }
                 ruvo_screencapture_free_window_list(list);
             }},
            {"ruvo_screencapture_free_window_list", 1, F::Any,
             [](Calls&, Random&) { ruvo_screencapture_free_window_list(nullptr); }},
            {"ruvo_screencapture_get_window_screen", 2, F::Capture,
             [](Calls& calls, Random& random) {
                 const char* name = ruvo_screencapture_get_window_screen(calls.m_arena.PickWindow(random));
                 if (!name || std::strlen(name) > 31) {
                     journal::Fail("get_window_screen answered " + Hex(name));
                 }
             }},
            {"ruvo_screencapture_get_window_rect", 2, F::Any,
             [](Calls& calls, Random& random) {
                 RECT rect{1, 2, 3, 4};
                 const RECT before = rect;
                 const bool found = ruvo_screencapture_get_window_rect(calls.m_arena.PickWindow(random),
                                                                       Chance(random, 0.1) ? nullptr : &rect);
                 if (!found && std::memcmp(&rect, &before, sizeof rect) != 0) {
                     journal::Fail("get_window_rect wrote a rectangle and answered false");
                 }
             }},
            {"ruvo_screencapture_get_virtual_desktop_rect", 1, F::Any,
             [](Calls&, Random& random) {
                 int32_t value[4];
                 const auto maybe = [&](int32_t* pointer) { return Chance(random, 0.2) ? nullptr : pointer; };
                 ruvo_screencapture_get_virtual_desktop_rect(maybe(&value[0]), maybe(&value[1]), maybe(&value[2]),
                                                             maybe(&value[3]));
             }},
            {"ruvo_screencapture_reg_capture_error_notify", 1, F::Any,
             [](Calls& calls, Random& random) {
                 Register(calls, random, ruvo_screencapture_reg_capture_error_notify, Callbacks::Error);
             }},
            {"ruvo_screencapture_reg_captured_frame_available_notify", 1, F::Any,
             [](Calls& calls, Random& random) {
                 Register(calls, random, ruvo_screencapture_reg_captured_frame_available_notify, Callbacks::Frame);
             }},
            {"ruvo_screencapture_reg_mutiple_captured_frame_available_notify", 1, F::Any,
             [](Calls& calls, Random& random) {
                 Register(calls, random, ruvo_screencapture_reg_mutiple_captured_frame_available_notify,
                          Callbacks::KeyedFrame);
             }},
            {"ruvo_screencapture_reg_mutiple_window_captured_frame_available_notify", 1, F::Any,
             [](Calls& calls, Random& random) {
                 Register(calls, random, ruvo_screencapture_reg_mutiple_window_captured_frame_available_notify,
                          Callbacks::IdFrame);
             }},
            {"ruvo_screencapture_reg_captured_window_moved_notify", 1, F::Any,
             [](Calls& calls, Random& random) {
                 Register(calls, random, ruvo_screencapture_reg_captured_window_moved_notify, Callbacks::Moved);
             }},
            {"ruvo_screencapture_reg_captured_window_status_change_notify", 1, F::Any,
             [](Calls& calls, Random& random) {
                 Register(calls, random, ruvo_screencapture_reg_captured_window_status_change_notify,
                          Callbacks::Status);
             }},
            {"ruvo_screencapture_reg_capture_dwm_composition_change_notify", 1, F::Any,
             [](Calls& calls, Random& random) {
                 Register(calls, random, ruvo_screencapture_reg_capture_dwm_composition_change_notify,
                          Callbacks::Composition);
             }},
            {"ruvo_screencapture_reg_capture_process_window_change_notify", 1, F::Any,
             [](Calls& calls, Random& random) {
                 Register(calls, random, ruvo_screencapture_reg_capture_process_window_change_notify,
                          Callbacks::ProcessWindow);
             }},
            // Listing asks every window to draw itself and pumps messages meanwhile; the thumbnail callback may not.
            {"ruvo_windowthumbnail_find_windows", 1, F::Capture,
             [](Calls& calls, Random& random) {
                 uint32_t count = 7;
                 ThumbnailWindowInfo* list = ruvo_windowthumbnail_find_windows(Chance(random, 0.1) ? nullptr : &count);
                 std::vector<uint32_t> ids;
                 for (uint32_t i = 0; list && i < count; ++i) {
                     CheckThumbnailRecord(list[i]);
                     ids.push_back(list[i].id);
                 }
                 calls.m_arena.AddThumbnailIds(ids);
                 ruvo_windowthumbnail_free_windows(list, list ? count : 0);
             }},
            {"ruvo_windowthumbnail_free_windows", 1, F::Any,
             [](Calls&, Random& random) { ruvo_windowthumbnail_free_windows(nullptr, Between(random, 0, 5)); }},
            {"ruvo_windowthumbnail_register", 3, F::Any,
             [](Calls& calls, Random& random) {
                 const HWND destination =
                     Chance(random, 0.7) ? calls.m_arena.PickOwnWindow(random) : calls.m_arena.PickWindow(random);
                 const RECT rect = SomeRect(random);
                 const RECT clip = SomeRect(random);
                 const uint32_t id = calls.m_arena.PickThumbnailId(random);
                 journal::Entry entry("  destination and id", Hex(destination) + ", " + std::to_string(id));
                 if (ruvo_windowthumbnail_register(destination, id, Chance(random, 0.3) ? nullptr : &rect,
                                                   Chance(random, 0.3) ? nullptr : &clip) > 1) {
                     journal::Fail("register answered more than 1");
                 }
             }},
            {"ruvo_windowthumbnail_update", 3, F::Any,
             [](Calls& calls, Random& random) {
                 const RECT rect = SomeRect(random);
                 const RECT clip = SomeRect(random);
                 ruvo_windowthumbnail_update(calls.m_arena.PickThumbnailId(random),
                                             Chance(random, 0.3) ? nullptr : &rect,
                                             Chance(random, 0.3) ? nullptr : &clip);
             }},
            {"ruvo_windowthumbnail_unregister", 2, F::Any,
             [](Calls& calls, Random& random) {
                 ruvo_windowthumbnail_unregister(calls.m_arena.PickThumbnailId(random));
             }},
            // It waits for the window, which may be waiting for the API thread.
            {"ruvo_windowthumbnail_show_source_window", 1, F::Capture,
             [](Calls& calls, Random& random) {
                 ruvo_windowthumbnail_show_source_window(calls.m_arena.PickWindow(random), SomeEnum(random, 0, 5));
             }},
            {"ruvo_windowthumbnail_reg_window_status_change_notify", 1, F::Any,
             [](Calls& calls, Random& random) {
                 Register(calls, random, ruvo_windowthumbnail_reg_window_status_change_notify, Callbacks::Thumbnail);
             }},
            {"ruvo_windowthumbnail_find_windows_async", 1, F::Any,
             [](Calls&, Random& random) { ruvo_windowthumbnail_find_windows_async(SomeAdd(random)); }},
            {"ruvo_windowthumbnail_window_checkStatus", 1, F::Any,
             [](Calls&, Random& random) {
                 if (ruvo_windowthumbnail_window_checkStatus(Between<uint64_t>(random, 0, UINT64_MAX)) != 1) {
                     journal::Fail("window_checkStatus answered other than 1");
                 }
             }},
        };
        return all;
    }
};

Calls::Calls(Arena& arena, uint64_t seed, std::string logFolder, const std::vector<std::string>& skipped,
             double targetChoices)
    : m_arena(arena), m_seed(seed), m_logFolder(std::move(logFolder)), m_counts(Exports::All().size()) {
    constexpr std::string_view kTargetChoosers[] = {
        "ruvo_screencapture_set_target_screen", "ruvo_screencapture_set_target_rect",
        "ruvo_screencapture_set_target_window", "ruvo_screencapture_set_extra_target_windows",
        "ruvo_screencapture_set_extra_target_windows_and_config"};
    for (const Export& e : Exports::All()) {
        const bool skip = std::ranges::any_of(skipped, [&](const std::string& part) {
            return std::string_view(e.name).find(part) != std::string_view::npos;
        });
        const bool choosesTarget =
            std::ranges::find(kTargetChoosers, std::string_view(e.name)) != std::end(kTargetChoosers);
        const double weight = skip ? 0 : e.weight * (choosesTarget ? targetChoices : 1);
        m_weights.push_back(weight);
        m_captureCallbackWeights.push_back(e.fromCallback == FromCallback::Never ? 0 : weight);
        m_apiCallbackWeights.push_back(e.fromCallback == FromCallback::Any ? weight : 0);
    }
}

void Calls::Call(size_t index, Random& random) {
    const Export& chosen = Exports::All()[index];
    ++m_counts[index];
    const journal::Entry entry(chosen.name);
    chosen.call(*this, random);
}

void Calls::CallAny(Random& random) {
    if (std::ranges::all_of(m_weights, [](double weight) { return weight == 0; })) {
        Sleep(1);
        return;
    }
    Call(std::discrete_distribution<size_t>(m_weights.begin(), m_weights.end())(random), random);
}

void Calls::CallFromCallback(bool onApiThread) {
    constexpr double kReentryChance = 0.05;
    thread_local Random random(DeriveSeed(m_seed, 1000 + m_callbackThreads++));
    if (!m_reentry || !Chance(random, kReentryChance)) {
        return;
    }
    const std::vector<double>& weights = onApiThread ? m_apiCallbackWeights : m_captureCallbackWeights;
    if (std::ranges::all_of(weights, [](double weight) { return weight == 0; })) {
        return;
    }
    ++m_reentries;
    Call(std::discrete_distribution<size_t>(weights.begin(), weights.end())(random), random);
}

void Calls::OnFrame(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat* format, uint32_t timeScale) {
    if (!data || !format || !test::IsConsistent(*format, length) || timeScale != 1000) {
        journal::Fail("a frame does not match its format record: " +
                      (format ? Numbers({format->width, format->height, format->stride[0], format->stride[1],
                                         format->stride[2], format->pixel_format})
                              : std::string("no record")) +
                      "; " + std::to_string(length) + " bytes at " + Hex(data) + ", time scale " +
                      std::to_string(timeScale));
    }
    // Every page must be there to be read.
    constexpr size_t kPage = 4096;
    uint8_t sum = data[length - 1];
    for (size_t offset = 0; offset < length; offset += kPage) {
        sum += data[offset];
    }
    volatile uint8_t sink = sum;
    (void)sink;
    ++m_frames;
    ++m_framesByFormat[format->pixel_format < kFormats ? format->pixel_format : 0];
}

void Calls::Listen() {
    ruvo_screencapture_reg_capture_error_notify(Callbacks::Error, this);
    ruvo_screencapture_reg_captured_frame_available_notify(Callbacks::Frame, this);
    ruvo_screencapture_reg_mutiple_captured_frame_available_notify(Callbacks::KeyedFrame, this);
    ruvo_screencapture_reg_mutiple_window_captured_frame_available_notify(Callbacks::IdFrame, this);
    ruvo_screencapture_reg_captured_window_moved_notify(Callbacks::Moved, this);
    ruvo_screencapture_reg_captured_window_status_change_notify(Callbacks::Status, this);
    ruvo_screencapture_reg_capture_dwm_composition_change_notify(Callbacks::Composition, this);
    ruvo_screencapture_reg_capture_process_window_change_notify(Callbacks::ProcessWindow, this);
    ruvo_windowthumbnail_reg_window_status_change_notify(Callbacks::Thumbnail, this);
}

void Calls::AimSomewhere(Random& random) {
    switch (Between(random, 0, 3)) {
        case 0:
            ruvo_screencapture_set_target_screen(nullptr);
            break;
        case 1:
            AimAtSmallRectangle(random);
            return;
        default: {
            const HWND window = m_arena.PickOwnWindow(random);
            if (Chance(random, 0.5)) {
                ruvo_screencapture_set_target_window(window);
            } else {
                ruvo_screencapture_set_extra_target_windows(const_cast<HWND*>(&window), 1, 1);
            }
        }
    }
    AimAtFormatAndRate(random);
}

void Calls::AimAtSmallRectangle(Random& random) {
    const auto [left, top, width, height] = std::array{Between(random, 0, 1500), Between(random, 0, 800),
                                                       Between(random, 16, 400), Between(random, 16, 280)};
    ruvo_screencapture_set_target_rect(nullptr, left, top, width, height);
    AimAtFormatAndRate(random);
}

void Calls::AimAtFormatAndRate(Random& random) {
    constexpr uint32_t kFastest = 500;
    const uint32_t formats[] = {RUVO_PIXEL_FORMAT_BGRA, RUVO_PIXEL_FORMAT_I420, RUVO_PIXEL_FORMAT_NV12,
                                RUVO_PIXEL_FORMAT_NV21};
    ruvo_screencapture_set_capture_video_pixel_format(formats[Between(random, 0, 3)]);
    ruvo_screencapture_set_fps(kFastest);
}

std::vector<std::pair<const char*, uint64_t>> Calls::CallCounts() const {
    std::vector<std::pair<const char*, uint64_t>> counts;
    const auto& all = Exports::All();
    for (size_t i = 0; i < all.size(); ++i) {
        counts.emplace_back(all[i].name, m_counts[i].load());
    }
    return counts;
}

}  // namespace stress
