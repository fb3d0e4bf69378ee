/*
 * Usage: demo_scene <text file>
 * Furnishes an empty Wine desktop for the demo: a wallpaper and three of Wine's own programs. Prints a line when they
 * are in place, and stays until it is ended.
 */
#include <windows.h>

#include <stdio.h>

enum { PATIENCE_MS = 30000, POLL_MS = 20 };

static LRESULT CALLBACK wallpaper_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_ERASEBKGND) {
        return DefWindowProcA(window, message, wparam, lparam);
    }
    RECT area;
    GetClientRect(window, &area);
    TRIVERTEX corners[] = {{0, 0, 0x1000, 0x3000, 0x6000, 0}, {area.right, area.bottom, 0x2000, 0x9000, 0xA000, 0}};
    GRADIENT_RECT between = {0, 1};
    return GradientFill((HDC)wparam, corners, 2, &between, 1, GRADIENT_FILL_RECT_V);
}

/* Starts the program and moves its window; a width of 0 keeps the size. */
static BOOL open_program(char* command, const char* window_class, int x, int y, int width, int height) {
    STARTUPINFOA startup = {.cb = sizeof startup};
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        return FALSE;
    }
    WaitForInputIdle(process.hProcess, PATIENCE_MS);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int waited = 0; waited < PATIENCE_MS && !IsWindowVisible(FindWindowA(window_class, NULL)); waited += POLL_MS) {
        Sleep(POLL_MS);
    }
    return SetWindowPos(FindWindowA(window_class, NULL), HWND_TOP, x, y, width, height, width ? 0 : SWP_NOSIZE);
}

int main(int argc, char** argv) {
    const WNDCLASSA wallpaper = {.lpfnWndProc = wallpaper_proc, .lpszClassName = "RuvoDemoWallpaper"};
    RegisterClassA(&wallpaper);
    CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wallpaper.lpszClassName, NULL, WS_POPUP | WS_VISIBLE, 0, 0,
                    GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), NULL, NULL, NULL, NULL);

    char notepad[2 * MAX_PATH];
    snprintf(notepad, sizeof notepad, "notepad \"%s\"", argc > 1 ? argv[1] : "");
    if (!open_program(notepad, "Notepad", 80, 70, 1150, 930) ||
        !open_program((char[]){"clock"}, "CLClass", 1320, 70, 500, 520) ||
        !open_program((char[]){"winemine"}, "WineMine", 1490, 700, 0, 0)) {
        return 1;
    }
    puts("ready");
    fflush(stdout);

    for (MSG message; GetMessageA(&message, NULL, 0, 0) > 0;) {
        DispatchMessageA(&message);
    }
    return 0;
}
