#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ruvo_screencapture.h"
#include "tests/support/frame.h"
#include "tests/support/stand_ins/dwmapi.h"
#include "tests/support/wait.h"

namespace test {

// A copy of a source's record. A missing image is an empty frame.
struct Source {
    uint32_t id = 0;
    HWND window = nullptr;
    std::string title;
    Frame icon;
    Frame snapshot;
    bool isScreen = false;
    bool dwmEnabled = false;
};

// Lists the sources. A record that does not hold together fails the test.
std::vector<Source> ListSources();
// The window's entry; an empty one, with a failure, when it has none.
Source Find(const std::vector<Source>& sources, HWND window);

// The title of the screen with that number and device name.
std::string ScreenTitle(int number, const std::string& deviceName);
// The window that a shell lays under the whole virtual desktop, and Wine does not.
WindowOptions DesktopWindow();
// The library's hidden window; null when there is none.
HWND MonitorWindow();
// Makes the library look at the windows now, and returns once it has made its reports.
void Poll();

// Whether DWM has exactly one thumbnail, which shows this part of its source at this place.
testing::AssertionResult DwmShows(const RECT& part, const RECT& place);

struct Report {
    uint32_t status;
    Source source;
};

// A host with a picker window, for the length of one test: it initialises and listens to the status callback. The
// window is 400 x 400 and no source. DWM must be left without thumbnails by the uninit.
class Picker : public testing::Test {
protected:
    Picker();
    ~Picker() override;

    // Lists the sources and registers the window's id, which it returns.
    uint32_t Register(HWND source, const RECT* place = nullptr, const RECT* clip = nullptr);

    std::vector<Report> Reports() const;
    // Waits for the n-th report of that kind about the window; an empty source, with a failure, when it does not come.
    Source Hears(uint32_t status, HWND window, int n = 1) const;

    TestWindow picker{{.rect = {1000, 600, 1400, 1000}, .exStyle = WS_EX_TOOLWINDOW}};
    // Runs inside every status callback, before the report is recorded. Set it before the first listing.
    std::function<void(const Report&)> onReport;

private:
    mutable std::mutex m_mutex;  // guards m_reports
    std::vector<Report> m_reports;
};

}  // namespace test
