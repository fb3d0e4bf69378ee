/*
 * Ruvo screen capture: monitors, rectangles and windows as a stream of frames, and live window thumbnails.
 *
 * Threads. Every function may be called from any thread, but none under the loader lock: not from DllMain, nor from
 * a DLL's static constructors or destructors. Each is one of three kinds:
 *   [direct]  runs on the calling thread.
 *   [sync]    runs on the library's API thread, after every [queued] call made before it, and the caller waits. Like
 *             SendMessage, the wait lets messages that other threads send to the caller's windows through.
 *   [queued]  returns at once. Queued calls, starts and stops take effect in call order, between two frames.
 * Before the first ruvo_screencapture_init there is no API thread and all three run on the calling thread.
 *
 * Callbacks run on the library's capture thread unless they say otherwise, and hold up the next frame for as long as
 * they take. They may call any function but ruvo_screencapture_uninit, and must not wait for a thread that calls it.
 * What a callback's pointers lead to is valid during the call only.
 *
 * Ownership. The library copies what it is given before it returns. A list that it returns belongs to the host until
 * the host hands it to the matching free function.
 *
 * Text is UTF-8 and zero-terminated; a text that is too long for its field is cut, even inside a character. Any value
 * but 0 is true. A null array, or a count below 1, is an empty list. Coordinates are those of the virtual desktop.
 * Targets and reports are in physical pixels; the two functions that return a rectangle answer as the calling thread's
 * DPI awareness has it.
 *
 * Results described as "always 1" say nothing about success: a value that is refused is ignored, and capture failures
 * arrive through the error callback.
 *
 * Once a function has been called the DLL stays loaded until the process ends; FreeLibrary is harmless, and so is
 * exiting in mid-capture.
 *
 * The library is for 64-bit Windows only. Its records have the natural layout of 64-bit Windows, with no packing
 * pragma, and each one's size is checked below, so a build for another target stops there.
 */
#ifndef RUVO_SCREENCAPTURE_H
#define RUVO_SCREENCAPTURE_H

#include <windows.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef RUVO_BUILDING_LIBRARY
#define RUVO_API __declspec(dllexport)
#else
#define RUVO_API __declspec(dllimport)
#endif

#define RUVO_ASSERT_SIZE(type, bytes) typedef char type##_has_its_size[sizeof(type) == (bytes) ? 1 : -1]

#ifdef __cplusplus
extern "C" {
#endif

/* Enumerations. They cross the API as uint32_t. */

typedef enum RuvoScreenCaptureLogLevel {
    RUVO_LOG_LEVEL_IMPORTANT = 0,
    RUVO_LOG_LEVEL_ERROR = 1,
    RUVO_LOG_LEVEL_WARNING = 2,
    RUVO_LOG_LEVEL_NOTICE = 3,
    RUVO_LOG_LEVEL_DEBUG = 4 /* also flushes the file after every line */
} RuvoScreenCaptureLogLevel;

/* Any other value gives BGRA. The YUV formats are BT.601 with limited range; their sizes are rounded up to even. */
typedef enum RuvoScreenCapturePixelFormat {
    RUVO_PIXEL_FORMAT_I420 = 1, /* planes Y, U, V */
    RUVO_PIXEL_FORMAT_NV12 = 2, /* plane Y, then U and V interleaved */
    RUVO_PIXEL_FORMAT_NV21 = 3, /* plane Y, then V and U interleaved */
    RUVO_PIXEL_FORMAT_BGRA = 4  /* the default */
} RuvoScreenCapturePixelFormat;

/* How a picture gets into the output resolution. Any other value fits. */
typedef enum RuvoScreenCaptureResolutionMode {
    RUVO_RESOLUTION_MODE_FIT = 0,    /* the default: all of it, centred between black bars */
    RUVO_RESOLUTION_MODE_CROP = 1,   /* its centre, filling the output */
    RUVO_RESOLUTION_MODE_STRETCH = 2 /* all of it, filling the output */
} RuvoScreenCaptureResolutionMode;

/*
 * How a window is captured. Any other value copies from the window's device context.
 * Beware: on Windows 7, and for a window that spans monitors, UNOBSCURED falls back to SCREEN.
 *
 * AUTOMATIC and CLIENT_AREA choose the window's method by test captures when the window first shows after it became a
 * target, and again after every change of the mode. When none of them draws it, RUVO_ERROR_NO_WINDOW_METHOD comes, once
 * for that choice, and the window is captured as UNOBSCURED captures it from then on (a layered window on Windows 7
 * as SCREEN). A window that has not painted yet when the capture starts can give it. It is no failed capture: the
 * frames go on.
 */
typedef enum RuvoScreenCaptureWindowMode {
    RUVO_WINDOW_MODE_AUTOMATIC = 1,      /* the default: the best of PrintWindow and BitBlt that works for it */
    RUVO_WINDOW_MODE_CLIENT_AREA = 2,    /* likewise, without caption and border */
    RUVO_WINDOW_MODE_SCREEN = 3,         /* its part of the screen, with whatever lies over it */
    RUVO_WINDOW_MODE_SCREEN_COVERED = 4, /* its part of the screen, black where other windows lie over it */
    RUVO_WINDOW_MODE_UNOBSCURED = 5      /* its part of the screen, without the windows that lie over it */
} RuvoScreenCaptureWindowMode;

/* Overrides the method that the window mode would choose. Any other value changes nothing. */
typedef enum RuvoScreenCaptureWindowMethod {
    RUVO_WINDOW_METHOD_BY_MODE = 0, /* the default */
    RUVO_WINDOW_METHOD_PRINT_WINDOW = 1,
    RUVO_WINDOW_METHOD_BITBLT = 2,
    RUVO_WINDOW_METHOD_SCREEN = 3
} RuvoScreenCaptureWindowMethod;

/* Where the cursor is drawn into a window's frames. Any value but 0 means the target's program. */
typedef enum RuvoScreenCaptureCursorExtent {
    RUVO_CURSOR_EXTENT_EVERYWHERE = 0,    /* the default */
    RUVO_CURSOR_EXTENT_TARGET_PROGRAM = 1 /* only over windows of the same executable as the target */
} RuvoScreenCaptureCursorExtent;

/* What changed about a window target since the frame before. */
typedef enum RuvoScreenCaptureWindowStatus {
    RUVO_WINDOW_STATUS_UNCHANGED = 0,
    RUVO_WINDOW_STATUS_DESTROYED = 1,
    RUVO_WINDOW_STATUS_MAXIMIZED = 2,
    RUVO_WINDOW_STATUS_MINIMIZED = 3,
    RUVO_WINDOW_STATUS_ACTIVATED = 4,
    RUVO_WINDOW_STATUS_DEACTIVATED = 5,
    RUVO_WINDOW_STATUS_SHOWN = 6,
    RUVO_WINDOW_STATUS_HIDDEN = 7,
    RUVO_WINDOW_STATUS_MOVED = 8,                    /* or resized */
    RUVO_WINDOW_STATUS_RELATED_WINDOWS_APPEARED = 9, /* another window now covers more than 1 % of it */
    RUVO_WINDOW_STATUS_RELATED_WINDOWS_GONE = 10     /* none does any more */
} RuvoScreenCaptureWindowStatus;

typedef enum RuvoScreenCaptureErrorCode {
    /* Code 0 is an error too: no method gave a picture this time. An all-black picture counts as none. */
    RUVO_ERROR_CAPTURE_FAILED = 0,
    RUVO_ERROR_TARGET_LOST = 3,      /* the window was destroyed, or the number of monitors changed */
    RUVO_ERROR_NO_SCREEN = 4,        /* the target's monitor is missing */
    RUVO_ERROR_MAGNIFIER_FAILED = 6, /* GDI captures instead, so excluded windows can appear in the frame */
    RUVO_ERROR_NO_WINDOW_METHOD = 7  /* no method drew the window when its method was chosen: see the window modes */
} RuvoScreenCaptureErrorCode;

/* The window lies outside the screen area. A macro, because C enumerations end at INT_MAX. */
#define RUVO_ERROR_OUTSIDE_SCREEN 0xFFFFFFFFu

/* The one code of the process-window callback. */
typedef enum RuvoScreenCaptureProcessWindowCode {
    RUVO_PROCESS_WINDOW_SLIDE_SHOW = 4
} RuvoScreenCaptureProcessWindowCode;

/* Records */

/*
 * Rows run from top to bottom without padding, and planes follow each other without a gap.
 *   BGRA        stride = {4 * width, 0, 0}
 *   I420        stride = {width, width / 2, width / 2}
 *   NV12, NV21  stride = {width, width / 2, 0}. Beware: stride[1] counts chroma pairs; the rows are width bytes apart.
 */
typedef struct RuvoVideoFrameFormat {
    uint32_t width;
    uint32_t height;
    uint32_t stride[3];
    uint32_t reserved[2];  /* 0 */
    uint32_t pixel_format; /* RuvoScreenCapturePixelFormat */
} RuvoVideoFrameFormat;
RUVO_ASSERT_SIZE(RuvoVideoFrameFormat, 32);

typedef struct RuvoScreenCaptureScreenItem {
    char name[32]; /* the monitor's device name */
    uint32_t is_primary;
} RuvoScreenCaptureScreenItem;
RUVO_ASSERT_SIZE(RuvoScreenCaptureScreenItem, 36);

typedef struct RuvoScreenCaptureWindowItem {
    HWND hwnd;
    char title[256];
    char process_name[256]; /* the executable's file name */
} RuvoScreenCaptureWindowItem;
RUVO_ASSERT_SIZE(RuvoScreenCaptureWindowItem, 520);

typedef struct RuvoScreenCaptureWindowConfig {
    int32_t id; /* the host's own key for this target */
    HWND hwnd;
    HWND* cover_excluded_windows; /* may lie over this window without being covered; or null */
    int32_t cover_excluded_count;
} RuvoScreenCaptureWindowConfig;
RUVO_ASSERT_SIZE(RuvoScreenCaptureWindowConfig, 32);

typedef struct RuvoScreenCaptureProcessWindowInfo {
    char process_path[256]; /* in lower case */
    char title[256];        /* in lower case */
    HWND hwnd;
} RuvoScreenCaptureProcessWindowInfo;
RUVO_ASSERT_SIZE(RuvoScreenCaptureProcessWindowInfo, 520);

/* Callbacks */

/*
 * A RuvoScreenCaptureErrorCode. It does not say which target failed. When one of several windows fails, those after it
 * get no frame that time either.
 * With every frame for as long as the cause lasts: RUVO_ERROR_CAPTURE_FAILED, RUVO_ERROR_TARGET_LOST for a window
 * target that is gone, RUVO_ERROR_NO_SCREEN and RUVO_ERROR_OUTSIDE_SCREEN; RUVO_ERROR_MAGNIFIER_FAILED each time the
 * magnifier fails. Once: RUVO_ERROR_TARGET_LOST for a change in the number of monitors, and RUVO_ERROR_NO_WINDOW_METHOD
 * for each choice of a window's method.
 */
typedef void (*ruvo_screencapture_capture_error_notify_func)(uint32_t code, void* user_data);

/*
 * A frame of a screen, a rectangle or a single window. reference_time is in milliseconds: time_scale is 1000.
 * `data` is never null and `length` never 0: it is the size that `format` describes, at most 200 MiB. A frame without a
 * picture comes through the error callback instead. So it is with the two callbacks below.
 */
typedef void (*ruvo_screencapture_captured_frame_available_notify_func)(const uint8_t* data, uint32_t length,
                                                                        const RuvoVideoFrameFormat* format,
                                                                        uint64_t reference_time, uint32_t time_scale,
                                                                        void* user_data);

/* A frame of a window from ruvo_screencapture_set_extra_target_windows; `window` is its handle. */
typedef void (*ruvo_screencapture_mutiple_captured_frame_available_notify_func)(const uint8_t* data, uint32_t length,
                                                                                const RuvoVideoFrameFormat* format,
                                                                                uint64_t reference_time,
                                                                                uint32_t time_scale, uint64_t window,
                                                                                void* user_data);

/* A frame of a window from ruvo_screencapture_set_extra_target_windows_and_config. */
typedef void (*ruvo_screencapture_mutiple_window_captured_frame_available_notify_func)(
    const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat* format, uint64_t reference_time,
    uint32_t time_scale, uint32_t id, void* user_data);

/* A window target moved or changed its size, also when the status of the same check reports another change first. */
typedef void (*ruvo_screencapture_captured_window_moved_notify_func)(HWND window, int32_t left, int32_t top,
                                                                     int32_t right, int32_t bottom, void* user_data);

/*
 * A RuvoScreenCaptureWindowStatus, before every frame of every window target, also when nothing changed. The two
 * RELATED_WINDOWS values come in a second call. While the window does not show, `rect` is the last one it showed at.
 * A change is reported once, by the first check that sees it, but DESTROYED comes with every frame for as long as the
 * window is gone and stays a target, each time with RUVO_ERROR_TARGET_LOST, and its last frame, if it had one, keeps
 * coming beside them. A handle that never was a window reads the same as a window that was destroyed; having no last
 * frame, it gets RUVO_ERROR_CAPTURE_FAILED in place of one.
 */
typedef void (*ruvo_screencapture_captured_window_status_change_notify_func)(uint32_t status, HWND window,
                                                                             const RECT* rect, void* user_data);

/*
 * 1 when the library asked to switch desktop composition off in order to leave windows out, and the former state when
 * it switches back. From Windows 8 on composition stays on, so the request repeats with every frame.
 */
typedef void (*ruvo_screencapture_capture_dwm_composition_change_notify_func)(uint8_t value, void* user_data);

/* The target is a PowerPoint or WPS presentation, and its slide show opened in another window. Once per target. */
typedef void (*ruvo_screencapture_capture_process_window_change_notify_func)(
    uint32_t code, const RuvoScreenCaptureProcessWindowInfo* window, void* user_data);

/* Life cycle */

/*
 * [sync] Makes the library ready to capture; again, it does nothing. Earlier settings and callbacks stay. It sets the
 * system's timer resolution to 1 ms, as timeBeginPeriod does, for the whole process until ruvo_screencapture_uninit.
 */
RUVO_API void ruvo_screencapture_init(void);

/*
 * [sync] Stops the capture and waits for a running callback; none is called after it returns. Forgets the callbacks,
 * the target, the resolution and the excluded windows; the other settings hold for the next init. From inside a
 * callback it is refused, with a line in the log.
 */
RUVO_API void ruvo_screencapture_uninit(void);

/*
 * [direct] Starts logging into three rotating files of 5 MiB in the folder, which is created when missing, going on in
 * the file written last. A null or empty folder, or one of more than 489 bytes, changes nothing. A later call sets the
 * level at once; with the same folder nothing else changes, and another folder is used at once. The files are
 * scrambled: log-files.md, installed with the documentation, says how to read them.
 */
RUVO_API void ruvo_screencapture_set_log_level(uint32_t level, const char* folder);

/*
 * [queued] Starts capturing the target, by default the primary screen. Nothing happens without a target, nor before
 * init or after uninit: such a start is dropped, not kept for later.
 */
RUVO_API void ruvo_screencapture_start_capture(void);

/*
 * [sync] Stops capturing, without waiting for a callback that is under way.
 * Beware: stopping a capture resets the target to a screen and clears the resolution, the window rectangle and the
 * excluded windows. Set them again before the next start.
 */
RUVO_API void ruvo_screencapture_stop_capture(void);

/* [sync] 1 from the moment a start has taken effect, which is shortly after the call, until the stop. */
RUVO_API uint32_t ruvo_screencapture_is_capturing(void);

/* Targets. The last of these calls decides what is captured. All are [queued] and always return 1. */

/*
 * The monitor with this device name; null or empty means the primary one, and so does a name that is unknown at the
 * start. Of a name that contains "----", as thumbnail titles do, the rest behind the first one counts.
 * A screen's frames are first asked of the remote-capture service, where one runs. Any local process can act as that
 * service and so decide what they show; see remote-channel.md, installed with the documentation.
 */
RUVO_API uint32_t ruvo_screencapture_set_target_screen(const char* name);

/*
 * A rectangle, which must meet the desktop. The frame shows its part on the one monitor that holds more than a tenth of
 * it, or all of it when several do. The first argument is ignored.
 * In the YUV formats the width and height are rounded up to even, by the pixel format in effect when the call is made:
 * a change of format made just before that has not taken effect yet does not count. So a rectangle set right after a
 * change from a YUV format to BGRA can keep its even size until it is set again.
 */
RUVO_API uint32_t ruvo_screencapture_set_target_rect(void* ignored, int32_t left, int32_t top, int32_t width,
                                                     int32_t height);

/* One window; null means the primary screen. While it is minimised, hidden or gone, its last frame is repeated. */
RUVO_API uint32_t ruvo_screencapture_set_target_window(HWND window);

/*
 * Adds windows to, or removes them from, a set whose frames come with their handles. An empty list empties the set.
 * Window targets that the other two window functions set stay in it, under the key they had.
 */
RUVO_API uint32_t ruvo_screencapture_set_extra_target_windows(HWND* windows, int32_t count, uint8_t add);

/* Likewise for a set whose frames come with the host's ids. Adding an id again replaces its window. */
RUVO_API uint32_t ruvo_screencapture_set_extra_target_windows_and_config(RuvoScreenCaptureWindowConfig* configs,
                                                                         int32_t count, uint8_t add);

/* Options for window targets. All are [queued]. Those that return a number always return 1; the others nothing. */

/*
 * A RuvoScreenCaptureWindowMode. A window whose thread does not answer within a quarter of the frame interval, as when
 * its program is busy, gets its last frame again, and so do the other targets their own frames at the rate asked.
 */
RUVO_API uint32_t ruvo_screencapture_set_target_window_mode(uint32_t mode);

/* A RuvoScreenCaptureWindowMethod. It does not wait for its turn behind other queued changes. */
RUVO_API uint32_t ruvo_screencapture_set_capture_window_method(uint32_t method);

/*
 * Captures only this part of the window, in client coordinates, until the next stop. It works with
 * RUVO_WINDOW_METHOD_BITBLT and RUVO_WINDOW_MODE_UNOBSCURED, and with RUVO_WINDOW_MODE_SCREEN_COVERED only while
 * another window overlaps; the other ways capture the whole window. Its size is rounded as that of
 * ruvo_screencapture_set_target_rect is.
 */
RUVO_API uint32_t ruvo_screencapture_set_target_window_rect(int32_t left, int32_t top, int32_t width, int32_t height);

/* Whether a new target is restored and brought to the front before its first frame. On by default. */
RUVO_API void ruvo_screencapture_activate_window_when_capturing(uint32_t enable);

/*
 * Adds or removes windows that may lie over a target without being covered or left out. An empty list removes all.
 * Targets set by id go by their own lists instead.
 */
RUVO_API void ruvo_screencapture_set_cover_excluded_windows(HWND* windows, int32_t count, uint8_t add);

/*
 * Whether windows of the target's own process are covered or left out like any others. Off by default. It does not wait
 * for its turn behind other queued changes.
 */
RUVO_API uint32_t ruvo_screencapture_enable_exclude_same_process(uint8_t enable);

/* Options for every target. All are [queued]. The one that returns a number always returns 1; the others nothing. */

/* 1 to 500 frames a second, 15 by default. Frames that come too late are skipped, not made up for. */
RUVO_API void ruvo_screencapture_set_fps(uint32_t fps);

/*
 * The size of the frames; a 0 in either, the default, means as captured. So does a size that cannot be allocated, and
 * one whose frames would exceed 200 MiB (209,715,200 bytes) in the pixel format in effect: more than 52,428,800 pixels
 * in BGRA, or in the YUV formats more than 139,810,133 once both sides are rounded up to even. That is judged for each
 * frame by the resolution and the format in effect, so the order in which the two are set does not matter, and nothing
 * is scaled for such a size; the log tells of it. A frame above 200 MiB is reported as RUVO_ERROR_CAPTURE_FAILED.
 */
RUVO_API void ruvo_screencapture_set_resolution(uint32_t width, uint32_t height);

/* A RuvoScreenCaptureResolutionMode. */
RUVO_API void ruvo_screencapture_set_resolution_mode(uint32_t mode);

/* A RuvoScreenCapturePixelFormat. */
RUVO_API void ruvo_screencapture_set_capture_video_pixel_format(uint32_t format);

/*
 * Reference times count on from `offset` milliseconds; with 0, the default, they are milliseconds since 1970. Either
 * way they follow the system clock, so they jump when the clock is set.
 */
RUVO_API void ruvo_screencapture_set_timestamp_offset(uint64_t offset);

/*
 * Adds or removes windows to leave out of the picture. An empty list removes all. See RUVO_ERROR_MAGNIFIER_FAILED.
 * On Windows 10 version 2004 and later, the host's own windows among them are left out by the system instead: from the
 * first frame captured with them listed, their display affinity hides them from every capture on the system, this
 * library's and others'. When a window leaves the list (removed, an empty list, a stop, an uninit) its affinity is set
 * to none, also when the host had set one of its own.
 */
RUVO_API void ruvo_screencapture_set_excluded_windows(HWND* windows, int32_t count, uint8_t add);

/* Whether the cursor is drawn. On by default. */
RUVO_API void ruvo_screencapture_set_cursor_visible(uint32_t visible);

/* A RuvoScreenCaptureCursorExtent. */
RUVO_API void ruvo_screencapture_set_cursor_extent(uint32_t extent);

/*
 * Whether a left click is marked by a ring that grows over five frames. Off by default. A process has one raw-input
 * registration for the mouse; while the host holds it, the library leaves it alone and hears no clicks.
 */
RUVO_API void ruvo_screencapture_enable_click_animation(uint32_t enable);

/*
 * Allows Windows.Graphics.Capture and desktop duplication where the system has them. Off by default. It does not wait
 * for its turn behind other queued changes.
 */
RUVO_API uint32_t ruvo_screencapture_enable_efficient_way_when_capturing_screen(uint8_t enable);

/* What there is to capture. These work without init. */

/* [sync] The monitors, or null when there are none or `count` is null. */
RUVO_API RuvoScreenCaptureScreenItem* ruvo_screencapture_enum_screen_list(uint32_t* count);
/* [direct] Takes back that list; null is allowed. */
RUVO_API void ruvo_screencapture_free_screen_list(RuvoScreenCaptureScreenItem* list);

/* [direct] The windows worth offering to a user, topmost first, or null when there are none or `count` is null. */
RUVO_API RuvoScreenCaptureWindowItem* ruvo_screencapture_enum_window_list(uint32_t include_iconic, uint32_t* count);
/* [direct] Takes back that list; null is allowed. */
RUVO_API void ruvo_screencapture_free_window_list(RuvoScreenCaptureWindowItem* list);

/*
 * [sync] The device name of the window's monitor, or of the primary one when there is no such window. The text belongs
 * to the library and holds until the same thread calls again or ends.
 */
RUVO_API const char* ruvo_screencapture_get_window_screen(HWND window);

/* [direct] The rectangle of a window that is visible and not minimised; otherwise false, and `rect` is untouched. */
RUVO_API bool ruvo_screencapture_get_window_rect(HWND window, RECT* rect);

/* [direct] The rectangle around all monitors. Null pointers are skipped. */
RUVO_API void ruvo_screencapture_get_virtual_desktop_rect(int32_t* left, int32_t* top, int32_t* width, int32_t* height);

/*
 * Registering callbacks. All are [direct] and replace the earlier callback; null switches it off. A call that is
 * already under way may still reach the old one, with the old user data, which the library keeps as a pointer only.
 * That user data may be freed once ruvo_screencapture_uninit has returned; for the thumbnail callback, which runs on
 * the API thread, also once a [sync] function called after the new registration has returned.
 */

RUVO_API void ruvo_screencapture_reg_capture_error_notify(ruvo_screencapture_capture_error_notify_func callback,
                                                          void* user_data);
RUVO_API void ruvo_screencapture_reg_captured_frame_available_notify(
    ruvo_screencapture_captured_frame_available_notify_func callback, void* user_data);
RUVO_API void ruvo_screencapture_reg_mutiple_captured_frame_available_notify(
    ruvo_screencapture_mutiple_captured_frame_available_notify_func callback, void* user_data);
RUVO_API void ruvo_screencapture_reg_mutiple_window_captured_frame_available_notify(
    ruvo_screencapture_mutiple_window_captured_frame_available_notify_func callback, void* user_data);
RUVO_API void ruvo_screencapture_reg_captured_window_moved_notify(
    ruvo_screencapture_captured_window_moved_notify_func callback, void* user_data);
RUVO_API void ruvo_screencapture_reg_captured_window_status_change_notify(
    ruvo_screencapture_captured_window_status_change_notify_func callback, void* user_data);
RUVO_API void ruvo_screencapture_reg_capture_dwm_composition_change_notify(
    ruvo_screencapture_capture_dwm_composition_change_notify_func callback, void* user_data);
RUVO_API void ruvo_screencapture_reg_capture_process_window_change_notify(
    ruvo_screencapture_capture_process_window_change_notify_func callback, void* user_data);

/*
 * Window thumbnails: what a picker needs. A source is a screen or a window. All functions are [direct]; before init and
 * after uninit those that list, register, update, unregister or show do nothing and return 0.
 */

typedef enum WindowStatus {
    RUVO_THUMBNAIL_STATUS_ADDED = 1,        /* a source with a new id, an icon and a snapshot */
    RUVO_THUMBNAIL_STATUS_REMOVED = 2,      /* a registered source is gone, or no longer worth offering */
    RUVO_THUMBNAIL_STATUS_TITLE_CHANGED = 4 /* a registered window has a new title */
} WindowStatus;

/* Any other value does nothing. */
typedef enum RuvoWindowThumbnailShowCommand {
    RUVO_THUMBNAIL_SHOW_BRING_TO_FRONT = 1, /* and restore it when it is minimised */
    RUVO_THUMBNAIL_SHOW_HIDE = 2,
    RUVO_THUMBNAIL_SHOW_MAXIMIZE = 3, /* and bring it to the front */
    RUVO_THUMBNAIL_SHOW_MINIMIZE = 4,
    RUVO_THUMBNAIL_SHOW_SWITCH_TO = 5 /* as SwitchToThisWindow does */
} RuvoWindowThumbnailShowCommand;

/* BGRA with premultiplied alpha. Rows run from top to bottom without padding, whatever the sign of the height. */
typedef struct ThumbnailImage {
    int32_t width;
    int32_t height; /* Beware: an icon's is negated. */
    int32_t reserved;
    int32_t size; /* of `bits`, in bytes */
    uint8_t* bits;
} ThumbnailImage;
RUVO_ASSERT_SIZE(ThumbnailImage, 24);

typedef struct ThumbnailWindowInfo {
    uint32_t id;        /* from 1001 upwards, and never given twice between an init and its uninit */
    uint32_t reserved1; /* 0 */
    HWND hwnd;          /* of a screen, the shell's desktop window; null when there is no shell */
    char title[256];    /* a listed or added screen's can be passed to ruvo_screencapture_set_target_screen */
    /* The first icon of the window's executable. Null when that has none, and for the host's own windows. */
    ThumbnailImage* icon;
    /* Opaque, and stretched to 200 x 100. Null when nothing was drawn, or the window is minimised or does not answer.
     */
    ThumbnailImage* snapshot;
    uint8_t is_screen;
    uint8_t dwm_enabled;  /* whether desktop composition is on, without which a thumbnail shows nothing */
    uint8_t reserved2[6]; /* 0 */
} ThumbnailWindowInfo;
RUVO_ASSERT_SIZE(ThumbnailWindowInfo, 296);

/*
 * A WindowStatus. It runs on the API thread and holds up every [sync] and [queued] call meanwhile, so it must not wait
 * for a thread that makes one, nor run a message loop. The record and its images are the library's.
 *
 * From the first listing on, the windows are looked at every 500 ms. A removed window is reported each time until its
 * id is unregistered. A window that is still there when its id is unregistered is added again, under a new id.
 * After a display change the registered screens are reported as removed, once, and then all screens as added.
 */
typedef void (*ruvo_windowthumbnail_window_status_change_notify_func)(uint32_t status, ThumbnailWindowInfo* window,
                                                                      void* user_data);

/*
 * The screens, then the windows worth offering to a user, topmost first and minimised ones included; null when `count`
 * is. Each window is asked to draw itself, and is waited for two seconds at most.
 * Beware: a listing starts over. It removes every registered thumbnail, and all earlier ids are void.
 */
RUVO_API ThumbnailWindowInfo* ruvo_windowthumbnail_find_windows(uint32_t* count);
/* Takes back that list with its images, also after an uninit. `count` is the one it came with; null is allowed. */
RUVO_API void ruvo_windowthumbnail_free_windows(ThumbnailWindowInfo* list, uint32_t count);

/*
 * Shows the source live in a top-level window of the host: as large as its shape allows in the middle of
 * `destination_rect`, and clipped to `destination_client_rect`. Both are in that window's client coordinates, and an
 * empty one means its client area. So does a null `destination_rect`; a null clip means the last one registered with.
 *
 * Always 1: an id stays registered also when the system refuses the thumbnail, which an update then tells. An id is
 * good for one registration; a second one, like one with an unknown id, shows nothing and is reported as removed.
 */
RUVO_API uint8_t ruvo_windowthumbnail_register(HWND destination, uint32_t id, const RECT* destination_rect,
                                               const RECT* destination_client_rect);

/*
 * Moves or clips a thumbnail, and fits it again when its source has changed size. Null keeps a rectangle, and so does
 * an empty clip; an empty `destination_rect` hides the thumbnail. Cheap when nothing changed. 0 for an id that is not
 * registered, when the system refused its registration (it is not asked again), and when it refuses the update; 1,
 * without effect, for a thumbnail registered while composition was off.
 * Beware: to be sure that a new clip takes effect at once, pass `destination_rect` with it.
 */
RUVO_API uint8_t ruvo_windowthumbnail_update(uint32_t id, const RECT* destination_rect,
                                             const RECT* destination_client_rect);

/* Removes the id's thumbnail, if it has one. Always 1. */
RUVO_API uint8_t ruvo_windowthumbnail_unregister(uint32_t id);

/*
 * Carries out a RuvoWindowThumbnailShowCommand, and waits for the window two seconds at most; one that has stopped
 * responding is left alone. Always 1.
 */
RUVO_API uint8_t ruvo_windowthumbnail_show_source_window(HWND window, uint32_t command);

/* Registers the callback, in the way of the others. */
RUVO_API void ruvo_windowthumbnail_reg_window_status_change_notify(
    ruvo_windowthumbnail_window_status_change_notify_func callback, void* user_data);

/* Does nothing. */
RUVO_API void ruvo_windowthumbnail_find_windows_async(uint8_t ignored);
/* Does nothing, and returns 1. */
RUVO_API uint8_t ruvo_windowthumbnail_window_checkStatus(uint64_t ignored);

#ifdef __cplusplus
}
#endif

#endif
