#include "tests/thumbnail/picker.h"

#include <algorithm>
#include <span>

namespace test {
namespace {

Frame CopyImage(const ThumbnailImage* image, int heightSign) {
    if (!image) {
        return {};
    }
    const auto width = static_cast<uint32_t>(image->width);
    const auto height = static_cast<uint32_t>(image->height * heightSign);
    Frame frame{{image->bits, image->bits + image->size}, {width, height, {4 * width}, {}, RUVO_PIXEL_FORMAT_BGRA}};
    EXPECT_TRUE(IsConsistent(frame.format, frame.data.size())) << image->width << " x " << image->height;
    return frame;
}

Source CopySource(const ThumbnailWindowInfo& record) {
    EXPECT_EQ(record.reserved1, 0u);
    EXPECT_THAT(record.reserved2, testing::Each(0));
    Source source{record.id, record.hwnd, record.title, CopyImage(record.icon, -1), CopyImage(record.snapshot, 1)};
    source.isScreen = record.is_screen;
    source.dwmEnabled = record.dwm_enabled;
    EXPECT_TRUE(!record.snapshot || (source.snapshot.HasSize(200, 100) && source.snapshot.IsOpaque()));
    return source;
}

std::string Text(const RECT& rect) {
    return testing::PrintToString(std::vector{rect.left, rect.top, rect.right, rect.bottom});
}

}  // namespace

std::vector<Source> ListSources() {
    uint32_t count = 0;
    ThumbnailWindowInfo* const list = ruvo_windowthumbnail_find_windows(&count);
    std::vector<Source> sources;
    std::ranges::transform(std::span(list, count), std::back_inserter(sources), CopySource);
    ruvo_windowthumbnail_free_windows(list, count);
    return sources;
}

Source Find(const std::vector<Source>& sources, HWND window) {
    const auto found = std::ranges::find(sources, window, &Source::window);
    EXPECT_TRUE(found != sources.end()) << "the window is not listed";
    return found != sources.end() ? *found : Source{};
}

std::string ScreenTitle(int number, const std::string& deviceName) {
    return "\xE7\x81\x9E\xE5\xBF\x93\xE7\xAE\xB7" + std::to_string(number) + "----" + deviceName;
}

WindowOptions DesktopWindow() {
    int32_t left, top, width, height;
    ruvo_screencapture_get_virtual_desktop_rect(&left, &top, &width, &height);
    return {.rect = {left, top, left + width, top + height},
            .title = L"Program Manager",
            .className = L"Progman",
            .exStyle = WS_EX_TOOLWINDOW};
}

HWND MonitorWindow() {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, nullptr, nullptr))) {
        wchar_t name[MAX_PATH] = {};
        GetClassNameW(window, name, MAX_PATH);
        if (std::wstring_view(name).starts_with(L"RuvoThunmbnailMonitor")) {
            break;
        }
    }
    return window;
}

void Poll() {
    constexpr WPARAM kPollTimer = 1111;
    ASSERT_TRUE(PostMessageW(MonitorWindow(), WM_TIMER, kPollTimer, 0));
    // This waits its turn on the same thread.
    ruvo_screencapture_is_capturing();
}

testing::AssertionResult DwmShows(const RECT& part, const RECT& place) {
    const std::vector<DwmThumbnail> thumbnails = Dwm().thumbnails;
    if (thumbnails.size() != 1) {
        return testing::AssertionFailure() << "it has " << thumbnails.size() << " thumbnails";
    }
    const DwmThumbnail& shown = thumbnails[0];
    return testing::AssertionResult(shown.visible && EqualRect(&shown.sourceRect, &part) &&
                                    EqualRect(&shown.destinationRect, &place))
           << (shown.visible ? "it shows " : "it hides ") << Text(shown.sourceRect) << " at "
           << Text(shown.destinationRect);
}

Picker::Picker() {
    DwmStandInReset();
    // Before the init, which has to keep it.
    ruvo_windowthumbnail_reg_window_status_change_notify(
        [](uint32_t status, ThumbnailWindowInfo* record, void* test) {
            auto& self = *static_cast<Picker*>(test);
            const Report report{status, CopySource(*record)};
            if (self.onReport) {
                self.onReport(report);
            }
            const std::lock_guard lock(self.m_mutex);
            self.m_reports.push_back(report);
        },
        this);
    ruvo_screencapture_init();
}

Picker::~Picker() {
    ruvo_screencapture_uninit();
    EXPECT_EQ(Dwm().thumbnails.size(), 0u);
    EXPECT_EQ(Dwm().strayReleases, 0);
    EXPECT_EQ(MonitorWindow(), nullptr);
}

uint32_t Picker::Register(HWND source, const RECT* place, const RECT* clip) {
    const uint32_t id = Find(ListSources(), source).id;
    EXPECT_EQ(ruvo_windowthumbnail_register(picker.hwnd(), id, place, clip), 1);
    return id;
}

std::vector<Report> Picker::Reports() const {
    const std::lock_guard lock(m_mutex);
    return m_reports;
}

Source Picker::Hears(uint32_t status, HWND window, int n) const {
    Source heard;
    EXPECT_TRUE(WaitUntil([&] {
        int seen = 0;
        for (const Report& report : Reports()) {
            if (report.status == status && report.source.window == window && ++seen == n) {
                heard = report.source;
            }
        }
        return seen >= n;
    })) << "report "
        << n << " with status " << status << " did not come";
    return heard;
}

}  // namespace test
