/*
 * What needs a process in which the DLL has never run, one scenario per run; exit code 0 when it went well. It is
 * written in C99 and loads the DLL at run time, as some hosts do.
 */
#include <ruvo_screencapture.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tlhelp32.h>

/* Ends the whole process with code 1 from whichever thread it runs on, the frame callback's
   included. */
#define CHECK(condition) ((condition) ? (void)0 : (fprintf(stderr, "failed: %s\n", #condition), exit(1)))
/* The header's declaration is used for its type alone, so nothing here needs the DLL at link time. */
#define CALL(name) ((__typeof__(ruvo_screencapture_##name)*)find("ruvo_screencapture_" #name))

static HMODULE library;
/* Stays signalled until it is reset. It announces frames, and in racing_inits it also releases the
   racers together. */
static HANDLE event;
static volatile LONG frame_width;
static bool exit_in_callback;

static void (*find(const char* name))(void) {
    const FARPROC address = GetProcAddress(library, name);
    CHECK(address != NULL);
    return (void (*)(void))address;
}

/* The snapshot holds the threads of the whole system, hence the comparison of owners.
   Thread32First fails unless dwSize is set. */
static int count_threads(void) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 thread = {.dwSize = sizeof thread};
    int count = 0;
    for (BOOL found = Thread32First(snapshot, &thread); found; found = Thread32Next(snapshot, &thread)) {
        count += thread.th32OwnerProcessID == GetCurrentProcessId();
    }
    CloseHandle(snapshot);
    return count;
}

static void on_frame(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat* format, uint64_t time,
                     uint32_t time_scale, void* user_data) {
    (void)data, (void)length, (void)time, (void)time_scale;
    CHECK(user_data == &event);
    if (exit_in_callback) {
        /* Exits while the library is still inside its call to this function. */
        exit(0);
    }
    /* Stored before the event is set, so that whoever wakes reads this frame's width. */
    frame_width = (LONG)format->width;
    SetEvent(event);
}

static void wait_for_frame(void) {
    /* Drops the signal of earlier frames, so the wait needs one that is raised from now on. */
    ResetEvent(event);
    CHECK(WaitForSingleObject(event, 15000) == WAIT_OBJECT_0);
}

/* The settings come before init and must survive it. After racing_inits the library is already
   initialised, and the same calls must work there too. */
static void capture(void) {
    CALL(reg_captured_frame_available_notify)(on_frame, &event);
    CALL(set_target_rect)(NULL, 100, 100, 123, 100);
    CALL(set_fps)(500);
    CALL(init)();
    CALL(start_capture)();
    wait_for_frame();
    CHECK(frame_width == 123);
}

static void before_init(void) {
    CALL(uninit)();
    CALL(start_capture)();
    CHECK(CALL(is_capturing)() == 0);
    CALL(stop_capture)();
    CALL(set_log_level)(RUVO_LOG_LEVEL_DEBUG, NULL);
    CALL(set_target_screen)(NULL);
    /* A count of 5 comes with no array, so the count alone must not lead to a read. */
    CALL(set_excluded_windows)(NULL, 5, true);
    CALL(set_extra_target_windows_and_config)(NULL, 5, true);
    CALL(free_screen_list)(NULL);
    CALL(free_window_list)(NULL);
    CHECK(CALL(enum_screen_list)(NULL) == NULL);
    CHECK(CALL(enum_window_list)(true, NULL) == NULL);
    CHECK(!CALL(get_window_rect)(GetDesktopWindow(), NULL));
    CHECK(CALL(get_window_screen)(NULL)[0] != '\0');
    int32_t width = 0;
    CALL(get_virtual_desktop_rect)(NULL, NULL, &width, NULL);
    CHECK(width == GetSystemMetrics(SM_CXVIRTUALSCREEN));
    capture();
}

static DWORD WINAPI init_on_event(void* unused) {
    (void)unused;
    WaitForSingleObject(event, INFINITE);
    /* All racers replace this setting at the same time, so its memory is contended for as well as
       the initialisation. */
    CALL(set_target_screen)("a name long enough to live on the heap");
    CALL(init)();
    return 0;
}

static void racing_inits(void) {
    /* Eight inits together may add only the three threads of one. The count is taken before the
       racers exist and again after they have ended, so they don't figure in it. */
    enum { RACERS = 8, LIBRARY_THREADS = 3 };
    const int threads_before = count_threads();
    HANDLE racers[RACERS];
    for (int i = 0; i < RACERS; ++i) {
        racers[i] = CreateThread(NULL, 0, init_on_event, NULL, 0, NULL);
    }
    SetEvent(event);
    WaitForMultipleObjects(RACERS, racers, TRUE, INFINITE);
    CHECK(count_threads() == threads_before + LIBRARY_THREADS);
    capture();
}

int main(int argc, char** argv) {
    CHECK(argc == 2);
    const char* scenario = argv[1];
    library = LoadLibraryW(L"ruvo_screencapture.dll");
    event = CreateEventW(NULL, TRUE, FALSE, NULL);
    CHECK(library && event);

    if (strcmp(scenario, "before-init") == 0) {
        before_init();
    } else if (strcmp(scenario, "racing-inits") == 0) {
        racing_inits();
    } else if (strcmp(scenario, "free-library") == 0) {
        capture();
        FreeLibrary(library);
        /* The capture must go on after the host has let go of the DLL. The first frame may have
           been under way at that moment, the second shows that more follow. */
        wait_for_frame();
        wait_for_frame();
    } else if (strcmp(scenario, "exit-capturing") == 0) {
        CALL(set_log_level)(RUVO_LOG_LEVEL_DEBUG, "fresh_host_logs");
        capture();
    } else if (strcmp(scenario, "uninit-and-return") == 0) {
        CALL(set_log_level)(RUVO_LOG_LEVEL_NOTICE, "fresh_host_uninit_logs");
        CALL(init)();
        CALL(uninit)();
    } else if (strcmp(scenario, "exit-in-callback") == 0) {
        exit_in_callback = true;
        /* The callback ends the process with code 0. If it never runs, the wait in capture fails
           with code 1. */
        capture();
    } else {
        /* A misspelt scenario fails here instead of passing as this one. */
        CHECK(strcmp(scenario, "exit-idle") == 0);
        capture();
        CALL(uninit)();
    }
    return 0;
}
