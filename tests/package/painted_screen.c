/* Covers the primary screen with one colour while the program beside it runs: passes its standard input on to its
 * standard output, and ends when that input ends. A bare desktop under test is all black, which no capture accepts. */
#include <windows.h>

#include <stdio.h>

static DWORD WINAPI pass_input_on(void* main_thread) {
    char line[1024];
    while (fgets(line, sizeof line, stdin)) {
        fputs(line, stdout);
        fflush(stdout);
    }
    PostThreadMessageA((DWORD)(ULONG_PTR)main_thread, WM_QUIT, 0, 0);
    return 0;
}

int main(void) {
    const WNDCLASSA painted = {.lpfnWndProc = DefWindowProcA,
                               .hbrBackground = CreateSolidBrush(RGB(40, 110, 170)),
                               .lpszClassName = "RuvoPaintedScreen"};
    RegisterClassA(&painted);
    CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, painted.lpszClassName, NULL,
                    WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), NULL,
                    NULL, NULL, NULL);

    MSG message;
    PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE); /* the thread's queue, before anyone posts to it */
    CloseHandle(CreateThread(NULL, 0, pass_input_on, (void*)(ULONG_PTR)GetCurrentThreadId(), 0, NULL));
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        DispatchMessageA(&message);
    }
    return 0;
}
