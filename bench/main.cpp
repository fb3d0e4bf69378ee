// Measures the release DLL through its public API against the floor of each figure, measured alternately in one run.
// Run it under Wine on a 1920 x 1080 desktop from the folder of the DLL, with this folder's d3d11.dll taking the place
// of the system's. Arguments: --quick takes few samples, just enough to show that every figure can be measured; the
// names of groups (memory, gdi, duplication, pacing, idle) measure only those.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/clock.h"
#include "bench/floors.h"
#include "bench/library_host.h"
#include "tests/support/stand_ins/direct3d/control.h"
#include "tests/support/test_window.h"

namespace bench {
namespace {

struct Plan {
    int rounds;          // of library, floor, library, floor ...
    int frames;          // timed in each
    double paceSeconds;  // for each rate of frames
    double idleSeconds;
};
constexpr Plan kFull{24, 20, 6, 10};
constexpr Plan kQuick{2, 8, 0.5, 0.5};

constexpr SIZE kScaled{1280, 720};
constexpr RECT kSmallRect{100, 100, 164, 164};
constexpr size_t kLargeBlock = 1 << 20;  // less than the smallest frame measured, 1280 x 720 in I420

using Samples = std::vector<double>;

// One line of the table. A line without a target only shows a figure.
struct Row {
    std::string what;
    std::string value;
    std::string floor;
    std::string ratio;
    std::string target;
    std::optional<bool> met;
};

std::vector<Row> g_rows;
bool g_allMeasured = true;

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void AddRow(Row row) {
    const char* const verdict = row.met ? (*row.met ? "met" : "NOT MET") : "";
    std::printf("%-58s %14s %14s %9s %12s  %s\n", row.what.c_str(), row.value.c_str(), row.floor.c_str(),
                row.ratio.c_str(), row.target.c_str(), verdict);
    std::fflush(stdout);
    g_rows.push_back(std::move(row));
}

void Unmeasured(const std::string& what) {
    g_allMeasured = false;
    AddRow({what, "no frames", "", "", "", false});
}

// Times a floor on a thread of its own, made there and used there.
template <typename Floor, typename... Arguments>
Samples TimeFloor(int frames, const Arguments&... arguments) {
    Samples times;
    std::thread([&] {
        Floor floor(arguments...);
        for (int i = 0; i < 5; ++i) {
            floor.Frame();
        }
        for (int i = 0; i < frames; ++i) {
            const double start = NowMs();
            if (!floor.Frame()) {
                times.clear();
                return;
            }
            const double end = NowMs();
            times.push_back(end - start);
            SpinUntil(end + kHostHoldMs);
        }
    }).join();
    return times;
}

// Library, floor, library, floor ...; the medians of each side's pooled samples.
void CompareTimes(const std::string& what, double limit, const Plan& plan, const std::function<Samples()>& library,
                  const std::function<Samples()>& floor) {
    Samples ours;
    Samples theirs;
    for (int round = 0; round < plan.rounds; ++round) {
        const Samples a = library();
        const Samples b = floor();
        if (a.empty() || b.empty()) {
            Unmeasured(what);
            return;
        }
        ours.insert(ours.end(), a.begin(), a.end());
        theirs.insert(theirs.end(), b.begin(), b.end());
    }
    const double ratio = Median(ours) / Median(theirs);
    AddRow({what, Format("%.3f ms", Median(ours)), Format("%.3f ms", Median(theirs)), Format("%.3fx", ratio),
            Format("<= %.2fx", limit), ratio <= limit});
}

// Counts the large heap blocks that the library takes on the ticks that a run times, after its warm-up.
struct AllocationWatch {
    LibraryHost::Hooks hooks() {
        return {.warm = [this] { start = LargeAllocations(); },
                .done = [this] { blocks += LargeAllocations() - start; }};
    }
    void Add(size_t timed) { ticks += timed; }

    long start = 0;
    long blocks = 0;
    size_t ticks = 0;
};
AllocationWatch g_allocations;

Samples TimeLibrary(LibraryHost& host, const CaptureRequest& request, int frames) {
    Samples times = host.TimeFrames(request, frames, g_allocations.hooks());
    g_allocations.Add(times.size());
    return times;
}

bool WaitFor(const std::function<bool()>& condition) {
    const double deadline = NowMs() + 10'000;
    while (!condition()) {
        if (NowMs() > deadline) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

SIZE ScreenSize() {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void MeasureGdi(LibraryHost& host, const Plan& plan) {
    const SIZE screen = ScreenSize();
    for (const bool scaled : {false, true}) {
        for (const uint32_t format : {RUVO_PIXEL_FORMAT_BGRA, RUVO_PIXEL_FORMAT_I420}) {
            const SIZE output = scaled ? kScaled : screen;
            const std::string what = Format("GDI, screen to %.0f", output.cx) + Format(" x %.0f, ", output.cy) +
                                     (format == RUVO_PIXEL_FORMAT_BGRA ? "BGRA" : "I420") + ", ms per frame";
            const CaptureRequest request{.resolution = scaled ? kScaled : SIZE{}, .format = format};
            CompareTimes(
                what, scaled ? 1.10 : 1.15, plan, [&] { return TimeLibrary(host, request, plan.frames); },
                [&] { return TimeFloor<GdiFloor>(plan.frames, screen, output, format); });
        }
    }
}

void MeasureDuplication(LibraryHost& host, const Plan& plan) {
    test::Direct3DControl& control = *Direct3DStandIn();
    control.rowPadding = 0;
    control.desktopKeepsChanging = true;
    const CaptureRequest changing{.format = RUVO_PIXEL_FORMAT_I420, .cursor = true, .efficient = true};
    const SIZE screen = ScreenSize();
    CompareTimes(
        Format("Duplication, changed %.0f", screen.cx) + Format(" x %.0f to I420, cursor, ms per frame", screen.cy),
        1.10, plan,
        [&] {
            Samples times = TimeLibrary(host, changing, plan.frames);
            // The stand-in lets a process duplicate an output once at a time.
            if (!WaitFor([&] { return control.liveObjects == 0; })) {
                times.clear();
            }
            return times;
        },
        [&] { return TimeFloor<DuplicationFloor>(plan.frames); });
    const Samples cursor = TimeFloor<CursorCalls>(plan.frames * plan.rounds);
    if (!cursor.empty()) {
        AddRow({"Duplication, of that: the cursor's own calls, ms per frame", Format("%.3f ms", Median(cursor)), "", "",
                "", std::nullopt});
    }

    // A still desktop: the frame before goes out again, neither copied out of the texture nor converted.
    control.desktopKeepsChanging = false;
    int copies = 0;
    int maps = 0;
    const CaptureRequest still{.format = RUVO_PIXEL_FORMAT_I420, .cursor = false, .efficient = true};
    const LibraryHost::Hooks count{.warm = [&] { copies = -control.copies, maps = -control.maps; },
                                   .done = [&] { copies += control.copies, maps += control.maps; }};
    const Samples times = host.TimeFrames(still, plan.frames * plan.rounds, count);
    if (times.empty()) {
        Unmeasured("Duplication, still desktop");
        return;
    }
    const std::string counted = std::to_string(copies) + " copies, " + std::to_string(maps) + " maps";
    AddRow({"Duplication, still desktop, no overlay: texture copies and maps in " + std::to_string(times.size()) +
                " frames",
            counted, "", "", "0 and 0", copies == 0 && maps == 0});
    // Less time than one conversion takes shows that there was none.
    const double conversion = Median(TimeFloor<ConversionFloor>(plan.frames, ScreenSize()));
    const double stillMs = Median(times);
    AddRow({"Duplication, still desktop, no overlay, ms per frame; floor: one conversion", Format("%.3f ms", stillMs),
            Format("%.3f ms", conversion), Format("%.3fx", stillMs / conversion), "< 1x", stillMs < conversion});
}

// Frames delivered per second, against those asked for.
void MeasurePacing(LibraryHost& host, const Plan& plan) {
    for (const uint32_t fps : {30u, 60u, 240u, 500u}) {
        const std::string what = Format("Small rectangle at %.0f a second, frames delivered per second", fps);
        const int frames = static_cast<int>(fps * plan.paceSeconds) + 1;
        const Samples arrivals = host.ArrivalTimes({.rect = kSmallRect, .fps = fps, .cursor = false}, frames);
        if (arrivals.size() < 2) {
            Unmeasured(what);
            continue;
        }
        const double rate = (arrivals.size() - 1) * 1000.0 / (arrivals.back() - arrivals.front());
        const double ratio = rate / fps;
        AddRow({what, Format("%.2f", rate), Format("%.0f", fps), Format("%.4fx", ratio), "within 0.5 %",
                std::abs(ratio - 1) <= 0.005});
        if (fps != 60) {
            continue;
        }
        // How far each frame is from the grid of ideal times, set where most of them are.
        const double interval = 1000.0 / fps;
        Samples offsets;
        for (const double arrival : arrivals) {
            const double since = arrival - arrivals.front();
            offsets.push_back(since - std::round(since / interval) * interval);
        }
        const double centre = Median(offsets);
        Samples distances;
        for (const double offset : offsets) {
            distances.push_back(std::abs(offset - centre));
        }
        const double share = Median(distances) / interval * 100;
        AddRow({"Small rectangle at 60 a second, median distance from the grid", Format("%.3f %%", share), "", "",
                "< 1 %", share < 1});
    }
}

double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ms = [](const FILETIME& time) {
        return static_cast<double>(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) / 10'000;
    };
    return ms(kernel) + ms(user);
}

void MeasureIdle(const Plan& plan) {
    Sleep(500);  // for what the last capture left to finish
    const double wallStart = NowMs();
    const double cpuStart = ProcessCpuMs();
    Sleep(static_cast<DWORD>(plan.idleSeconds * 1000));
    const double share = (ProcessCpuMs() - cpuStart) / (NowMs() - wallStart) * 100;
    AddRow({"Initialised but idle, share of one core (whole process)", Format("%.2f %%", share), "", "", "< 2 %",
            share < 2});
}

// Committed memory outside loaded images: heaps, DIB sections, mapped sections, stacks.
double CommittedMiB() {
    size_t bytes = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* address = nullptr; VirtualQuery(address, &region, sizeof region) == sizeof region;
         address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type != MEM_IMAGE) {
            bytes += region.RegionSize;
        }
    }
    return static_cast<double>(bytes) / (1 << 20);
}

// Committed memory that capturing the primary screen at its own size adds, beside what the floor adds.
void MeasureMemory(LibraryHost& host, const Plan& plan) {
    const SIZE screen = ScreenSize();
    const double frameMiB = 4.0 * screen.cx * screen.cy / (1 << 20);
    for (const uint32_t format : {RUVO_PIXEL_FORMAT_BGRA, RUVO_PIXEL_FORMAT_I420}) {
        const std::string what = std::string("Memory for one unscaled ") +
                                 (format == RUVO_PIXEL_FORMAT_BGRA ? "BGRA" : "I420") + " target, in BGRA frames";
        // The floor's one DIB section, its I420 buffer, and whatever the platform keeps for copying the screen.
        double floorGrown = 0;
        std::thread([&] {
            const double before = CommittedMiB();
            GdiFloor floor(screen, screen, format);
            for (int i = 0; i < plan.frames; ++i) {
                floor.Frame();
            }
            floorGrown = CommittedMiB() - before;
        }).join();

        const double before = CommittedMiB();
        double grown = 0;
        const LibraryHost::Hooks watch{.warm = nullptr, .done = [&] { grown = CommittedMiB() - before; }};
        if (host.ArrivalTimes({.format = format, .fps = 60}, plan.frames, watch).empty()) {
            Unmeasured(what);
            continue;
        }
        const double ratio = grown / frameMiB;
        AddRow({what, Format("%.2f MiB", grown), Format("%.2f MiB", floorGrown), Format("%.2fx", ratio), "<= 2.50x",
                ratio <= 2.5});
    }
}

void ReportAllocations() {
    AddRow({"Heap blocks of 1 MiB or more taken in the timed ticks above", std::to_string(g_allocations.blocks), "", "",
            "0 in " + std::to_string(g_allocations.ticks), g_allocations.blocks == 0});
}

// Four colours over the whole primary screen, with the arrow cursor in its middle, so that no copy is all black.
struct Scene {
    Scene() : window({.rect = {0, 0, ScreenSize().cx, ScreenSize().cy}, .title = L"Benchmark scene"}) {
        window.Run([this] {
            SetForegroundWindow(window.hwnd());
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        });
        SetCursorPos(ScreenSize().cx / 2, ScreenSize().cy / 2);
    }
    test::TestWindow window;
};

// The groups of figures, in the order in which they are measured. Memory comes first, before other captures have left
// the heap larger than it needs to be.
struct Group {
    const char* name;
    void (*measure)(LibraryHost& host, const Plan& plan);
};
constexpr Group kGroups[] = {
    {"memory", MeasureMemory},
    {"gdi", MeasureGdi},
    {"duplication", MeasureDuplication},
    {"pacing", MeasurePacing},
    {"idle", [](LibraryHost&, const Plan& plan) { MeasureIdle(plan); }},
};

int Run(const Plan& plan, const std::vector<std::string>& chosen) {
    const Scene scene;
    LibraryHost host;
    if (!CountLargeAllocations(GetModuleHandleW(L"ruvo_screencapture.dll"), kLargeBlock)) {
        std::printf("cannot watch the library's heap\n");
        return 1;
    }
    std::printf("%-58s %14s %14s %9s %12s\n", "figure", "library", "floor", "ratio", "target");
    for (const Group& group : kGroups) {
        if (chosen.empty() || std::ranges::find(chosen, group.name) != chosen.end()) {
            group.measure(host, plan);
        }
    }
    if (g_allocations.ticks != 0) {
        ReportAllocations();
    }
    if (host.inconsistentFrames() != 0) {
        std::printf("%d frames disagreed with their format record\n", host.inconsistentFrames());
        return 1;
    }
    int unmet = 0;
    for (const Row& row : g_rows) {
        unmet += row.met == false;
    }
    std::printf("%zu figures, %d not met\n", g_rows.size(), unmet);
    return g_allMeasured ? 0 : 1;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    bool quick = false;
    std::vector<std::string> groups;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else {
            groups.emplace_back(argv[i]);
        }
    }
    return bench::Run(quick ? bench::kQuick : bench::kFull, groups);
}
