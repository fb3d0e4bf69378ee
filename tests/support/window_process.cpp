// The other process of a ForeignWindow: shows the window that its arguments describe, prints the handle, and ends when
// the window is closed.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "tests/support/test_window.h"

int main() {
    int count = 0;
    wchar_t** argument = CommandLineToArgvW(GetCommandLineW(), &count) + 1;
    constexpr int kArguments = 12;
    if (count != 1 + kArguments) {
        return EXIT_FAILURE;
    }
    const auto number = [&] { return static_cast<LONG>(std::stoll(*argument++)); };
    test::WindowOptions options;
    options.title = *argument++;
    options.className = *argument++;
    options.style = number();
    options.exStyle = number();
    options.rect = {number(), number(), number(), number()};
    for (test::Color& color : options.colors) {
        color = number();
    }

    const test::TestWindow window(options);
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, GetWindowThreadProcessId(window.hwnd(), nullptr));
    std::printf("%llu\n", reinterpret_cast<unsigned long long>(window.hwnd()));
    std::fflush(stdout);
    WaitForSingleObject(thread, INFINITE);
}
