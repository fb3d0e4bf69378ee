/* Lists what there is to capture, captures the primary screen for two seconds and saves the last frame. */
#include <ruvo_screencapture.h>

#include <stdio.h>

/* Registers callbacks, starts the capture and lets the main thread sleep on an event while frames
   arrive on another thread. The frame callback counts them in a shared Recording, saves number 30
   (2 * 15) and sets the event. Only after the uninit does main read the result. */
enum { FPS = 15, FRAMES = 2 * FPS, TIMEOUT_MS = 30000 };

/* Needs no lock: main reads `saved` only once ruvo_screencapture_uninit has returned, when no
   callback can run. */
typedef struct Recording {
    const char* path;
    HANDLE finished;
    int frames;
    bool saved;
} Recording;

static bool save_bmp(const char* path, const uint8_t* pixels, uint32_t length, const RuvoVideoFrameFormat* format) {
    const DWORD offset = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    const BITMAPFILEHEADER file_header = {.bfType = 'B' | 'M' << 8, .bfSize = offset + length, .bfOffBits = offset};
    /* The negative height marks the rows as running from top to bottom, as the frame's do. At 32
       bits a pixel, BMP rows need no padding either, so the pixels go out in one piece. */
    const BITMAPINFOHEADER header = {.biSize = sizeof header,
                                     .biWidth = (LONG)format->width,
                                     .biHeight = -(LONG)format->height,
                                     .biPlanes = 1,
                                     .biBitCount = 32};
    FILE* file = fopen(path, "wb");
    if (!file) {
        return false;
    }
    const bool written = fwrite(&file_header, sizeof file_header, 1, file) && fwrite(&header, sizeof header, 1, file) &&
                         fwrite(pixels, length, 1, file);
    /* Closes the file even after a failed write, and counts a failed close, since buffered data
       may reach the disk only then. */
    return fclose(file) == 0 && written;
}

/* Runs on the library's capture thread, and the pixels are gone when it returns. */
static void on_frame(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat* format, uint64_t time,
                     uint32_t time_scale, void* user_data) {
    Recording* recording = user_data;
    if (++recording->frames % 10 == 0) {
        printf("frame %d: %u x %u, %u bytes, at %.3f s\n", recording->frames, format->width, format->height, length,
               (double)time / time_scale);
    }
    /* Equality, not >=, because frames keep coming until the uninit and must not save again. */
    if (recording->frames == FRAMES) {
        recording->saved = save_bmp(recording->path, data, length, format);
        SetEvent(recording->finished);
    }
}

static void on_error(uint32_t code, void* user_data) {
    (void)user_data;
    printf("capture error %u\n", code);
}

static void list_sources(void) {
    uint32_t count;
    RuvoScreenCaptureScreenItem* screens = ruvo_screencapture_enum_screen_list(&count);
    for (uint32_t i = 0; i < count; ++i) {
        printf("screen %s%s\n", screens[i].name, screens[i].is_primary ? " (primary)" : "");
    }
    ruvo_screencapture_free_screen_list(screens);

    RuvoScreenCaptureWindowItem* windows = ruvo_screencapture_enum_window_list(false, &count);
    for (uint32_t i = 0; i < count; ++i) {
        printf("window \"%s\" of %s\n", windows[i].title, windows[i].process_name);
    }
    ruvo_screencapture_free_window_list(windows);
}

int main(int argc, char** argv) {
    Recording recording = {.path = argc > 1 ? argv[1] : "frame.bmp", .finished = CreateEventW(NULL, TRUE, FALSE, NULL)};

    ruvo_screencapture_init();
    list_sources();

    ruvo_screencapture_reg_captured_frame_available_notify(on_frame, &recording);
    ruvo_screencapture_reg_capture_error_notify(on_error, NULL);
    ruvo_screencapture_set_target_screen(NULL);
    ruvo_screencapture_set_resolution(1280, 720);
    ruvo_screencapture_set_fps(FPS);
    /* With 0 the times would count from 1970; from 1 ms on, the printed seconds stay small. */
    ruvo_screencapture_set_timestamp_offset(1);
    ruvo_screencapture_start_capture();
    /* Also ends after 30 seconds without enough frames; `saved` is then normally still false. */
    WaitForSingleObject(recording.finished, TIMEOUT_MS);
    /* Must come before CloseHandle, as a running callback may still use the event. */
    ruvo_screencapture_uninit();

    CloseHandle(recording.finished);
    printf(recording.saved ? "saved %s\n" : "could not save %s\n", recording.path);
    return recording.saved ? 0 : 1;
}
