#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/child_process.h"

namespace test {

// 0xRRGGBB. None of the named ones mixes a channel of 0 with one of 255, which a test capture takes for undrawn.
using Color = uint32_t;
inline constexpr Color kBlack = 0x000000;
inline constexpr Color kRed = 0xD02020;
inline constexpr Color kGreen = 0x20C040;
inline constexpr Color kBlue = 0x2040D0;
inline constexpr Color kYellow = 0xE0D030;
inline constexpr Color kGrey = 0x808080;

// Of the client area's quarters: top left, top right, bottom left, bottom right.
using Quarters = std::array<Color, 4>;
inline constexpr Quarters kFourColors{kRed, kGreen, kBlue, kYellow};
constexpr Quarters Solid(Color color) {
    return {color, color, color, color};
}

struct WindowOptions {
    RECT rect{100, 100, 420, 340};
    Quarters colors = kFourColors;
    std::wstring title = L"Test window";
    std::wstring className = L"RuvoTestWindow";
    DWORD style = WS_POPUP | WS_VISIBLE;
    DWORD exStyle = 0;
    HWND owner = nullptr;  // within the process only
    DWORD printMs = 0;     // how long drawing for PrintWindow takes, as it does for a big window
};

// A window of this process on a thread of its own, painted when the constructor returns. It paints opaque pixels, also
// for PrintWindow.
class TestWindow {
public:
    explicit TestWindow(WindowOptions options = {});
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow() { Destroy(); }

    HWND hwnd() const { return m_window; }

    // These return once the screen shows the change.
    void SetColors(const Quarters& colors);
    void Move(const RECT& rect);
    void Show(int command);
    void Destroy();

    // Runs the function on the window's thread, as a host's user interface would, and waits for it.
    void Run(const std::function<void()>& function);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Create();
    void Paint(HDC dc) const;
    void Present();

    WindowOptions m_options;
    HWND m_window = nullptr;
    std::thread m_thread;
};

// A TestWindow in another process, whose executable has the given name.
class ForeignWindow {
public:
    // Changes the executable, which then needs a name of its own, before it starts.
    using Prepare = std::function<void(const std::wstring& program)>;

    explicit ForeignWindow(const WindowOptions& options = {}, const std::wstring& program = kProgram,
                           const Prepare& prepare = nullptr);
    ~ForeignWindow();

    HWND hwnd() const { return m_window; }

    // Keeps the window's thread busy, so that it answers no message, until AnswerAgain or the end of this object.
    // False when it went on answering.
    [[nodiscard]] bool StopAnswering();
    void AnswerAgain();

private:
    static constexpr wchar_t kProgram[] = L"window_process.exe";

    std::unique_ptr<ChildProcess> m_process;
    HWND m_window = nullptr;
    HANDLE m_answerAgain = nullptr;  // manual reset
};

}  // namespace test
