/*
 * Gives tests windows of four known colours, in their own process or in another. A TestWindow has
 * its own thread, which creates the window and runs its message loop; other threads change it by
 * posting functions there through Run, and then redraw it with Present. A ForeignWindow starts a
 * program with the window's options on its command line, reads the window's handle from its
 * output, and steers it with messages and a named event. Destroying either kind begins with
 * WM_CLOSE, which ends a TestWindow's loop by way of WM_DESTROY.
 */
#include "tests/support/test_window.h"

#include <future>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/support/wait.h"

namespace test {
namespace {

// Its lParam points to a std::packaged_task in the stack frame of Run.
constexpr UINT kRunMessage = WM_APP;
constexpr UINT kStopAnsweringMessage = WM_APP + 1;

// Set by the test when the window is to answer again.
std::wstring AnswerAgainEventName(HWND window) {
    return L"RuvoTestAnswerAgain" + std::to_wstring(reinterpret_cast<uintptr_t>(window));
}

// Drawing is buffered on its way to the display; an idle message loop and a read from the screen push it through.
void FlushDisplay() {
    GdiFlush();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
    const HDC screen = GetDC(nullptr);
    GetPixel(screen, 0, 0);
    ReleaseDC(nullptr, screen);
}

std::wstring CommandLine(const WindowOptions& options, const std::wstring& original, const std::wstring& program,
                         const ForeignWindow::Prepare& prepare) {
    // An earlier copy of that name is overwritten. The preparation comes after the copy, so it
    // finds the program in place.
    if (program != original) {
        CopyFileW(original.c_str(), program.c_str(), FALSE);
    }
    if (prepare) {
        prepare(program);
    }
    std::wostringstream line;
    // The title is in quotes and may contain spaces; the class name is not, and must have none.
    line << L".\\" << program << L" \"" << options.title << L"\" " << options.className;
    const RECT& rect = options.rect;
    // In 64 bits there is room both for a style with its top bit set and for a negative
    // coordinate.
    for (int64_t number :
         std::initializer_list<int64_t>{options.style, options.exStyle, rect.left, rect.top, rect.right, rect.bottom}) {
        line << L' ' << number;
    }
    for (Color color : options.colors) {
        line << L' ' << color;
    }
    return line.str();
}

}  // namespace

TestWindow::TestWindow(WindowOptions options) : m_options(std::move(options)) {
    std::promise<void> created;
    std::future<void> ready = created.get_future();
    // A window's messages go to the thread that created it, so creation and loop share this one.
    // The promise moves into the lambda, which needs mutable to set it.
    m_thread = std::thread([this, created = std::move(created)]() mutable {
        Create();
        created.set_value();
        for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;) {
            DispatchMessageW(&message);
        }
    });
    // Other threads may read m_window from here on, as the promise is set after it was written.
    ready.wait();
    Present();
}

void TestWindow::Create() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = m_options.className.c_str();
    // Fails when an earlier window registered the same class name, and that class is then used.
    RegisterClassW(&windowClass);

    const RECT& rect = m_options.rect;
    // Created hidden even if it is to be visible, because Procedure does not know its TestWindow
    // until GWLP_USERDATA is set below.
    m_window = CreateWindowExW(m_options.exStyle, windowClass.lpszClassName, m_options.title.c_str(),
                               m_options.style & ~WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                               rect.bottom - rect.top, m_options.owner, nullptr, windowClass.hInstance, nullptr);
    if (!m_window) {
        throw std::runtime_error("no test window; is there a display?");
    }
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (m_options.exStyle & WS_EX_LAYERED) {
        // A layered window is not displayed until its attributes are set; 255 is fully opaque.
        SetLayeredWindowAttributes(m_window, 0, 255, LWA_ALPHA);
    }
    if (m_options.style & WS_VISIBLE) {
        SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
}

void TestWindow::Run(const std::function<void()>& function) {
    // Posted, not sent, so that the function does not run inside somebody's wait.
    std::packaged_task<void()> task(function);
    std::future<void> done = task.get_future();
    // Waits until the window's thread has run the function, and passes on what it throws. On that
    // thread itself the wait would never end. If the window is gone, the post fails and the
    // function is not run.
    if (PostMessageW(m_window, kRunMessage, 0, reinterpret_cast<LPARAM>(&task))) {
        done.get();
    }
}

void TestWindow::Present() {
    Run([this] {
        RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
        FlushDisplay();
    });
}

void TestWindow::SetColors(const Quarters& colors) {
    // Paint reads the colours on the window's thread without a lock, so they are changed there as
    // well.
    Run([&] { m_options.colors = colors; });
    Present();
}

void TestWindow::Move(const RECT& rect) {
    Run([&] {
        SetWindowPos(m_window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    });
    Present();
}

void TestWindow::Show(int command) {
    Run([&] { ShowWindow(m_window, command); });
    Present();
}

void TestWindow::Destroy() {
    // False once the thread has been joined, so a second call does nothing.
    if (m_thread.joinable()) {
        PostMessageW(m_window, WM_CLOSE, 0, 0);
        m_thread.join();
    }
}

void TestWindow::Paint(HDC dc) const {
    constexpr uint32_t kOpaque = 0xFF000000;
    RECT client;
    GetClientRect(m_window, &client);
    const int width = client.right;
    const int height = client.bottom;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // The colours are in the order upper left, upper right, lower left, lower right, and this
        // points to the pair for the row. Odd sizes give the extra pixel to the right and the
        // bottom: of 5 columns, 2 are left and 3 are right.
        const Color* half = &m_options.colors[y < height / 2 ? 0 : 2];
        const auto row = pixels.begin() + static_cast<ptrdiff_t>(y) * width;
        std::fill(row, row + width / 2, half[0] | kOpaque);
        std::fill(row + width / 2, row + width, half[1] | kOpaque);
    }
    // The negative height says that the first row in memory is the top one.
    const BITMAPINFO info{{sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, {}};
    SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
}

LRESULT CALLBACK TestWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* self = reinterpret_cast<const TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Without a TestWindow yet, everything takes the default case, which still passes on the real
    // message.
    switch (self ? message : WM_NULL) {
        case kRunMessage: {
            // Moved out of Run's stack frame, because Run may return as soon as the result is set,
            // while the task is still finishing here.
            auto task = std::move(*reinterpret_cast<std::packaged_task<void()>*>(lParam));
            task();
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            self->Paint(BeginPaint(window, &paint));
            EndPaint(window, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            // Whoever asks the window to print itself has to wait this much longer.
            Sleep(self->m_options.printMs);
            self->Paint(reinterpret_cast<HDC>(wParam));
            return 0;
        case kStopAnsweringMessage:
            // Busy, as a program is that computes on its window's thread; a minute at most, should the test end early.
            if (const HANDLE answerAgain = OpenEventW(SYNCHRONIZE, FALSE, AnswerAgainEventName(window).c_str())) {
                constexpr DWORD kLongestMs = 60'000;
                // Returns at once if the event has been set in the meantime.
                WaitForSingleObject(answerAgain, kLongestMs);
                CloseHandle(answerAgain);
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A process now and then ends before it has shown anything when Wine is busy, so it is given three tries.
ForeignWindow::ForeignWindow(const WindowOptions& options, const std::wstring& program, const Prepare& prepare) {
    const std::wstring commandLine = CommandLine(options, kProgram, program, prepare);
    constexpr int kTries = 3;
    for (int attempt = 0; attempt < kTries && !m_window; ++attempt) {
        m_process = std::make_unique<ChildProcess>(commandLine);
        const std::string line = m_process->ReadLine();
        // The program's first line is its window's handle in decimal. An empty line counts as a
        // failed try, and the next one replaces the process.
        m_window = line.empty() ? nullptr : reinterpret_cast<HWND>(std::stoull(line));
    }
    if (!m_window) {
        throw std::runtime_error("the window's process showed no window in " + std::to_string(kTries) + " tries");
    }
}

ForeignWindow::~ForeignWindow() {
    // Comes before WM_CLOSE, which a window that is still not answering would not get to until its
    // wait ran out.
    AnswerAgain();
    if (m_answerAgain) {
        CloseHandle(m_answerAgain);
    }
    PostMessageW(m_window, WM_CLOSE, 0, 0);
    m_process->WaitForExit();
}

bool ForeignWindow::StopAnswering() {
    if (!m_answerAgain) {
        // Needs a manual reset, so it stays set until the next StopAnswering. It must exist before
        // the message is posted, as the window's process opens it by name and does not wait
        // without it.
        m_answerAgain = CreateEventW(nullptr, TRUE, FALSE, AnswerAgainEventName(m_window).c_str());
    }
    ResetEvent(m_answerAgain);
    // Posted, since sending it would hold up the caller for as long as the window does not answer.
    PostMessageW(m_window, kStopAnsweringMessage, 0, 0);
    return WaitUntil([this] {
        constexpr UINT kPatienceMs = 50;
        // The posted message may not have been reached yet, so the window is probed until a
        // WM_NULL goes unanswered for 50 ms.
        return !SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, kPatienceMs, nullptr);
    });
}

void ForeignWindow::AnswerAgain() {
    if (m_answerAgain) {
        SetEvent(m_answerAgain);
    }
}

}  // namespace test
