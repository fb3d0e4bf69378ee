#include <atomic>
#include <thread>

#include "tests/thumbnail/picker.h"

namespace test {
namespace {

using Threads = Picker;

// Runs a function on a window's thread whenever the window is asked to print itself.
class OnPrint {
public:
    OnPrint(TestWindow& window, std::function<void()> function) : m_window(window) {
        window.Run([&] {
            s_function = std::move(function);
            s_previous = Replace(Procedure);
        });
    }
    ~OnPrint() {
        m_window.Run([&] { Replace(s_previous); });
    }

private:
    WNDPROC Replace(WNDPROC procedure) const {
        return reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(m_window.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
    }
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_PRINT) {
            s_function();
        }
        return CallWindowProcW(s_previous, window, message, wParam, lParam);
    }

    static inline std::function<void()> s_function;
    static inline WNDPROC s_previous;
    TestWindow& m_window;
};

TEST_F(Threads, AWindowWhoseThreadWaitsForTheCallerHoldsUpNeitherListingNorShowing) {
    TestWindow waiting;
    const TestWindow other;
    waiting.Run([&] {
        std::thread([&] {
            const std::vector<Source> sources = ListSources();
            EXPECT_THAT(Find(sources, waiting.hwnd()).snapshot.data, testing::IsEmpty());
            EXPECT_TRUE(Find(sources, other.hwnd()).snapshot.Shows(kFourColors));
            EXPECT_EQ(ruvo_windowthumbnail_show_source_window(waiting.hwnd(), RUVO_THUMBNAIL_SHOW_HIDE), 1);
        }).join();
    });
}

TEST_F(Threads, AWindowThatHangsInMidPrintIsGivenUpOn) {
    TestWindow window;
    std::atomic<bool> listed = false;
    const OnPrint hook(window, [&] { EXPECT_TRUE(WaitUntil([&] { return listed.load(); })); });
    EXPECT_THAT(Find(ListSources(), window.hwnd()).snapshot.data, testing::IsEmpty());
    listed = true;
}

TEST_F(Threads, AWindowMayCallTheExportsWhileAListingOrAPollPrintsIt) {
    TestWindow window;
    std::atomic<int> answered = 0;
    const OnPrint hook(window, [&] { answered += ruvo_windowthumbnail_unregister(0); });
    const Source listed = Find(ListSources(), window.hwnd());
    EXPECT_TRUE(listed.snapshot.Shows(kFourColors));
    ruvo_windowthumbnail_register(picker.hwnd(), listed.id, nullptr, nullptr);
    ruvo_windowthumbnail_unregister(listed.id);
    EXPECT_TRUE(Hears(RUVO_THUMBNAIL_STATUS_ADDED, window.hwnd()).snapshot.Shows(kFourColors));
    EXPECT_EQ(answered, 2);
}

TEST_F(Threads, AListingOutlivesAnUninitThatStillDestroysTheHiddenWindow) {
    TestWindow window;
    const OnPrint hook(window, [] {
        ruvo_screencapture_uninit();
        EXPECT_EQ(MonitorWindow(), nullptr);
        ruvo_screencapture_init();
    });
    window.Run([&] { EXPECT_TRUE(Find(ListSources(), window.hwnd()).snapshot.Shows(kFourColors)); });

    // The end of that listing, and with it of the first proxy, has left the second one working.
    bool heard = false;
    ruvo_windowthumbnail_reg_window_status_change_notify(
        [](uint32_t, ThumbnailWindowInfo*, void* flag) { *static_cast<bool*>(flag) = true; }, &heard);
    SendMessageW(MonitorWindow(), WM_DISPLAYCHANGE, 0, 0);
    EXPECT_TRUE(heard);
}

TEST_F(Threads, ExportsRunBesideThePollRenamesAndUninits) {
    const TestWindow window;
    std::atomic<int> updates = 0;
    std::atomic<uint32_t> id = 0;
    std::atomic<bool> done = false;
    std::thread updater([&] {
        for (const RECT place{0, 0, 100, 100}; !done; SwitchToThread()) {
            updates += ruvo_windowthumbnail_update(id, &place, nullptr);
        }
    });
    for (int round = 0; round < 10; ++round) {
        id = Register(window.hwnd());
        const int before = updates;
        for (int length = 1; length < 200; length += 40) {
            SetWindowTextW(window.hwnd(), std::wstring(length, L'x').c_str());
            Poll();
        }
        EXPECT_TRUE(WaitUntil([&] { return updates > before; }));
        std::thread lister([&] {
            for (const Source& source : ListSources()) {
                ruvo_windowthumbnail_register(picker.hwnd(), source.id, nullptr, nullptr);
            }
        });
        ruvo_screencapture_uninit();
        lister.join();
        ruvo_screencapture_init();
    }
    done = true;
    updater.join();
}

}  // namespace
}  // namespace test
