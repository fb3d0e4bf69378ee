// Drives the DLL from several threads at random, with good and bad arguments, also from inside its callbacks, while
// windows come and go. It fails on a crash, on a call that hangs, on a delivery that breaks its promise, and on
// handles, GDI objects, threads or heap that the run leaves behind.
//
//   stress [--seed N] [--seconds N] [--frames N] [--cycles N] [--threads N] [--hang-seconds N] [--skip TEXT,...]
//          [--windows 0|1]
//
// It runs until every goal given is met: so long, so many frames delivered, so many cycles of init, start, stop and
// uninit. Without a goal it runs for 20 seconds. Each run prints its seed; --seed replays the same choices, though
// the threads meet in another order. --skip leaves out the exports whose names contain one of the texts, which helps
// to find the one behind a fault, and so does --windows 0, which leaves the windows alone.
//
// What Wine keeps of its own for the life of the process, its cache DCs, system cursors and system colour brushes, is
// made before the first count, and so is the record that this program's runtime keeps of the library's API thread.
// The events of the runtime locks in this program's own modules and of the one in the library's threading runtime are
// not held against the library, nor are regions that the library did not make and caption fonts that nothing in the
// process keeps. When something is left, the report names each new object and where
// its handle is kept.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ruvo_screencapture.h"
#include "tests/stress/arena.h"
#include "tests/stress/calls.h"
#include "tests/stress/census.h"
#include "tests/stress/churn.h"
#include "tests/stress/imports.h"
#include "tests/stress/journal.h"
#include "tests/stress/messages.h"
#include "tests/support/resource_counts.h"
#include "tests/support/test_window.h"
#include "tests/support/wait.h"

namespace stress {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

struct Goals {
    seconds duration{0};
    uint64_t frames = 0;
    uint64_t cycles = 0;
};

struct Options {
    uint64_t seed = 0;
    Goals goals;
    int threads = 4;
    seconds hangLimit{60};
    std::vector<std::string> skipped;
    bool churn = true;
};

// What a run leaves behind once it has been quiesced.
struct Footprint {
    test::ResourceCounts counts;
    size_t heapBytes = 0;
};

void Print(const char* format, auto... arguments) {
    std::printf("stress: ");
    std::printf(format, arguments...);
    std::printf("\n");
    std::fflush(stdout);
}

[[noreturn]] void Usage(const char* problem) {
    std::fprintf(stderr,
                 "stress: %s\nUsage: stress [--seed N] [--seconds N] [--frames N] [--cycles N] [--threads N] "
                 "[--hang-seconds N] [--skip TEXT,...] [--windows 0|1]\n",
                 problem);
    std::exit(2);
}

Options Parse(int argc, char** argv) {
    Options options;
    options.seed = std::random_device{}() ^ static_cast<uint64_t>(GetTickCount64()) << 32;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) {
            Usage("every option takes a number");
        }
        if (std::string(argv[i]) == "--skip") {
            for (std::string list = argv[i + 1], part; !list.empty(); list.erase(0, part.size() + 1)) {
                part = list.substr(0, list.find(','));
                options.skipped.push_back(part);
            }
            continue;
        }
        char* end = nullptr;
        const uint64_t value = std::strtoull(argv[i + 1], &end, 10);
        if (*end != 0) {
            Usage("not a number");
        }
        const std::string name = argv[i];
        if (name == "--seed") {
            options.seed = value;
        } else if (name == "--seconds") {
            options.goals.duration = seconds(value);
        } else if (name == "--frames") {
            options.goals.frames = value;
        } else if (name == "--cycles") {
            options.goals.cycles = value;
        } else if (name == "--threads" && value > 0 && value < 64) {
            options.threads = static_cast<int>(value);
        } else if (name == "--windows" && value <= 1) {
            options.churn = value == 1;
        } else if (name == "--hang-seconds" && value > 0) {
            options.hangLimit = seconds(value);
        } else {
            Usage("unknown option or value");
        }
    }
    if (options.goals.duration == seconds(0) && options.goals.frames == 0 && options.goals.cycles == 0) {
        options.goals.duration = seconds(20);
    }
    return options;
}

std::string LogFolder() {
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    return std::string(path) + "ruvo_stress_logs";
}

// How hard the callers press, and how long a cycle keeps its capture running. A run for cycles cycles fast. A run for
// frames lets them flow: the callers pause longer, choose a new target a quarter as often, so that a target lasts long
// enough to give frames, and the cycler acts as a host that wants frames: when none has come for a while, whatever the
// callers did meanwhile, it aims again at a small rectangle at the highest rate.
struct Pace {
    int longestPauseMs;
    int shortestHoldMs;
    int longestHoldMs;
    double targetChoices = 1;  // how often the callers choose a target, against the export's weight
    bool aimsAgainWhenStalled = false;

    static Pace For(const Goals& goals) {
        if (goals.cycles > 0) {
            return {2, 0, 300};
        }
        if (goals.frames > 0) {
            return {30, 2000, 6000, 0.25, true};
        }
        return {2, 0, 2000};
    }
};

// One stretch of the run: callers, a thread that cycles the life of a capture, and windows that come and go.
class Stretch {
public:
    Stretch(Calls& calls, Arena& arena, const Options& options, const Pace& pace, uint64_t stream)
        : m_calls(calls), m_pace(pace) {
        if (options.churn) {
            m_churn.emplace(arena, DeriveSeed(options.seed, stream));
        }
        for (int i = 0; i < options.threads; ++i) {
            m_threads.emplace_back([this, seed = DeriveSeed(options.seed, stream + 1 + i), i] {
                const std::string name = "caller " + std::to_string(i);
                journal::NameThread(name.c_str());
                Random random(seed);
                while (!m_stopping) {
                    m_calls.CallAny(random);
                    Sleep(Between(random, 0, m_pace.longestPauseMs));
                }
            });
        }
        m_threads.emplace_back([this, seed = DeriveSeed(options.seed, stream + 99)] { Cycle(seed); });
    }

    ~Stretch() { Finish(); }

    // Stops the threads and waits for them, so that the counts stand still.
    void Finish() {
        m_stopping = true;
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

    uint64_t cycles() const { return m_cycles; }
    uint64_t cyclesWithFrames() const { return m_cyclesWithFrames; }

private:
    // Init, start, a frame or two, stop and uninit, as a host does for each session.
    void Cycle(uint64_t seed) {
        journal::NameThread("cycler");
        Random random(seed);
        while (!m_stopping) {
            {
                const journal::Entry entry("cycle: init and start");
                Start([&] { m_calls.AimSomewhere(random); });
            }
            const uint64_t before = m_calls.frames();
            {
                const journal::Entry entry("cycle: waiting for a frame");
                constexpr auto kPatience = std::chrono::seconds(3);
                (void)test::WaitUntil([&] { return m_stopping || m_calls.frames() > before; }, kPatience);
            }
            Hold(random);
            {
                const journal::Entry entry("cycle: stop and uninit");
                ruvo_screencapture_stop_capture();
                ruvo_screencapture_uninit();
            }
            m_cyclesWithFrames += m_calls.frames() > before;
            ++m_cycles;
        }
    }

    // Init, the callbacks, a target and start; init and registering again change nothing while they stand.
    void Start(const auto& aim) {
        ruvo_screencapture_init();
        m_calls.Listen();
        aim();
        ruvo_screencapture_start_capture();
    }

    void Hold(Random& random) {
        const journal::Entry entry("cycle: holding");
        constexpr auto kLook = std::chrono::milliseconds(20);
        constexpr auto kStall = std::chrono::milliseconds(250);
        const auto end =
            Clock::now() + std::chrono::milliseconds(Between(random, m_pace.shortestHoldMs, m_pace.longestHoldMs));
        uint64_t seen = m_calls.frames();
        auto lastFrame = Clock::now();
        while (!m_stopping && Clock::now() < end) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
            Sleep(static_cast<DWORD>(std::clamp(left, std::chrono::milliseconds(0), kLook).count()));
            if (const uint64_t frames = m_calls.frames(); frames != seen) {
                seen = frames;
                lastFrame = Clock::now();
            } else if (m_pace.aimsAgainWhenStalled && Clock::now() - lastFrame >= kStall) {
                const journal::Entry again("cycle: aiming again");
                Start([&] { m_calls.AimAtSmallRectangle(random); });
                lastFrame = Clock::now();
            }
        }
    }

    Calls& m_calls;
    const Pace m_pace;
    std::optional<Churn> m_churn;
    std::atomic<bool> m_stopping{false};
    std::atomic<uint64_t> m_cycles{0};
    std::atomic<uint64_t> m_cyclesWithFrames{0};
    std::vector<std::thread> m_threads;
};

constexpr uint32_t kFormats[] = {RUVO_PIXEL_FORMAT_BGRA, RUVO_PIXEL_FORMAT_I420, RUVO_PIXEL_FORMAT_NV12,
                                 RUVO_PIXEL_FORMAT_NV21};

struct Outcome {
    uint64_t frames = 0;
    std::array<uint64_t, std::size(kFormats)> framesOf{};  // by kFormats
    uint64_t cycles = 0;
    uint64_t cyclesWithFrames = 0;
    seconds duration{0};
};

Outcome RunStretch(Calls& calls, Arena& arena, const Options& options, const Goals& goals, uint64_t stream,
                   const char* name) {
    const auto start = Clock::now();
    const uint64_t framesBefore = calls.frames();
    Outcome outcome;
    for (size_t i = 0; i < std::size(kFormats); ++i) {
        outcome.framesOf[i] = calls.framesOf(kFormats[i]);
    }
    {
        calls.SetReentry(true);
        Stretch stretch(calls, arena, options, Pace::For(options.goals), stream);
        auto nextReport = start + seconds(30);
        const auto met = [&] {
            return Clock::now() - start >= goals.duration && calls.frames() - framesBefore >= goals.frames &&
                   stretch.cycles() >= goals.cycles;
        };
        while (!met()) {
            Sleep(100);
            if (Clock::now() >= nextReport) {
                nextReport += seconds(30);
                Print("%s: %lld s, %llu frames, %llu cycles", name,
                      static_cast<long long>(std::chrono::duration_cast<seconds>(Clock::now() - start).count()),
                      static_cast<unsigned long long>(calls.frames() - framesBefore),
                      static_cast<unsigned long long>(stretch.cycles()));
            }
        }
        const journal::Entry entry("ending the stretch");
        calls.SetReentry(false);
        stretch.Finish();
        outcome.cycles = stretch.cycles();
        outcome.cyclesWithFrames = stretch.cyclesWithFrames();
    }
    const journal::Entry entry("quiescing");
    ruvo_screencapture_uninit();
    outcome.frames = calls.frames() - framesBefore;
    for (size_t i = 0; i < std::size(kFormats); ++i) {
        outcome.framesOf[i] = calls.framesOf(kFormats[i]) - outcome.framesOf[i];
    }
    outcome.duration = std::chrono::duration_cast<seconds>(Clock::now() - start);
    return outcome;
}

// Wine keeps every cache DC that it ever made, and makes up to 64 before it reuses one. Asking for that many at once
// makes them all before the first count, so that the DCs of the run come from the cache.
void FillDcCache() {
    constexpr int kCacheDcs = 64;
    test::WindowOptions options;
    options.title = L"Stress DC cache";
    const test::TestWindow window(options);
    std::vector<HDC> dcs;
    for (int i = 0; i < kCacheDcs; ++i) {
        dcs.push_back(GetDC(window.hwnd()));
    }
    for (HDC dc : dcs) {
        ReleaseDC(window.hwnd(), dc);
    }
}

// Wine also keeps each system cursor that it loaded, three bitmaps each, for the life of the process. A window shows
// the sizing cursors when its border passes under the mouse, which the windows that come and go do now and then. And
// it makes the system's brush for a colour the first time anything paints with that colour, a window's background or
// its caption, and keeps it.
void WarmWineCaches() {
    for (const wchar_t* cursor : {IDC_ARROW, IDC_SIZENS, IDC_SIZEWE, IDC_SIZENWSE, IDC_SIZENESW}) {
        LoadCursorW(nullptr, cursor);
    }
    for (int colour = 0; colour <= COLOR_MENUBAR; ++colour) {
        GetSysColorBrush(colour);
    }
    FillDcCache();
}

// Wine's bare desktop is black, and the library delivers no black frames. A window of four colours behind all others
// gives the screen and its rectangles a picture, as a real desktop has; the windows that come and go pass over it.
test::TestWindow Backdrop() {
    test::WindowOptions options;
    options.rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    options.title = L"Stress backdrop";
    options.className = L"RuvoStressBackdrop";
    return test::TestWindow(options);
}

// The threading runtime that this program is built with keeps a record of every thread that its code runs on, made
// the first time that thread touches one of the program's thread-local variables, and freed when the thread ends. The
// library's API thread lives as long as the process, and the callbacks' code makes its record there; so a run whose
// warm-up happened to hear no callback on that thread would count the record against the library. A window that
// opens after a listing is reported there, which makes the record now.
// Once a folder is set, the library keeps a log file open for the rest of the process; a warm-up that happened to set
// none would count that file against the library. The logger opens it long before the footprint has settled.
void OpenTheLogFile() {
    const journal::Entry entry("warm-up: the log file");
    ruvo_screencapture_set_log_level(RUVO_LOG_LEVEL_NOTICE, LogFolder().c_str());
}

void MeetTheApiThread(Calls& calls) {
    const journal::Entry entry("warm-up: a callback on the API thread");
    ruvo_screencapture_init();
    calls.Listen();
    uint32_t count = 0;
    ruvo_windowthumbnail_free_windows(ruvo_windowthumbnail_find_windows(&count), count);
    const uint64_t before = calls.callbacksOnApiThread();
    const test::TestWindow newcomer({.title = L"Stress newcomer"});
    if (!test::WaitUntil([&] { return calls.callbacksOnApiThread() > before; }, seconds(10))) {
        journal::Fail("a window that opened after a listing was not reported");
    }
    ruvo_screencapture_uninit();
}

Footprint Measure() {
    const auto still = messages::HoldStill();
    return {test::ResourceCounts::Now(), test::HeapBytesInUse()};
}

void PrintFootprint(const char* when, const Footprint& footprint) {
    Print("%s: %d handles, %d GDI objects, %d threads, %zu heap bytes", when, footprint.counts.handles,
          footprint.counts.gdiObjects, footprint.counts.threads, footprint.heapBytes);
}

// Allows for what the heap itself keeps in its bookkeeping, which is far less than any leak over a run.
constexpr size_t kHeapSlack = 1 << 20;

// Once the number of threads has stood still for longer than the library's threads that end by themselves take, such as
// a window's errand runner two seconds after its last errand: a baseline that still counts them would excuse as many
// threads left behind by the run.
Footprint SettledFootprint() {
    constexpr auto kStillFor = seconds(3);
    constexpr auto kLongest = seconds(20);
    Footprint settled = Measure();
    auto since = std::chrono::steady_clock::now();
    const bool still = test::WaitUntil(
        [&] {
            const Footprint now = Measure();
            if (now.counts.threads != settled.counts.threads) {
                since = std::chrono::steady_clock::now();
            }
            settled = now;
            return std::chrono::steady_clock::now() - since >= kStillFor;
        },
        kLongest);
    if (!still) {
        journal::Fail("the number of threads did not settle after the warm-up");
    }
    return settled;
}

bool Within(const Footprint& now, const Footprint& baseline) {
    return now.counts.handles <= baseline.counts.handles && now.counts.gdiObjects <= baseline.counts.gdiObjects &&
           now.counts.threads <= baseline.counts.threads && now.heapBytes <= baseline.heapBytes + kHeapSlack;
}

int Run(const Options& options) {
    journal::SetSeed(options.seed);
    journal::NameThread("main");
    Print("seed %llu, %d callers; replay with --seed %llu", static_cast<unsigned long long>(options.seed),
          options.threads, static_cast<unsigned long long>(options.seed));
    Print("goals: %lld s, %llu frames, %llu cycles", static_cast<long long>(options.goals.duration.count()),
          static_cast<unsigned long long>(options.goals.frames), static_cast<unsigned long long>(options.goals.cycles));
    journal::StartWatchdog(options.hangLimit);
    if (!LibraryRegions::Watch()) {
        journal::Fail("the library's regions cannot be told from Wine's");
    }
    if (const std::optional<uintptr_t> lock = TheLibrarysRuntimeLock()) {
        Print("the library's threading runtime keeps its lock at +%#zx",
              static_cast<size_t>(*lock - reinterpret_cast<uintptr_t>(TheLibrary())));
    } else {
        Print("the library's file has no symbol table, so an event of its threading runtime's lock counts as a leak");
    }

    WarmWineCaches();
    const test::TestWindow backdrop = Backdrop();
    Arena arena;
    Calls calls(arena, options.seed, LogFolder(), options.skipped, Pace::For(options.goals).targetChoices);
    PrintFootprint("before", Measure());

    // What the library and the system make once, on first use, is made here and not counted.
    const Goals warmUp{seconds(5), 0, 3};
    const Outcome first = RunStretch(calls, arena, options, warmUp, 0, "warm-up");
    MeetTheApiThread(calls);
    OpenTheLogFile();
    Footprint baseline = SettledFootprint();
    PrintFootprint("after the warm-up", baseline);
    const Census census = Census::Take();

    const Outcome main = RunStretch(calls, arena, options, options.goals, 1000, "run");
    Footprint end = Measure();
    // A thread that has ended may still be listed for a moment.
    const bool settled = test::WaitUntil([&] { return Within(end = Measure(), baseline); }, seconds(15));
    // Taken at once, before what is left behind can change.
    const std::optional<Census> left = settled ? std::nullopt : std::optional(Census::Take());
    PrintFootprint("at the end", end);

    Print("warm-up: %lld s, %llu frames, %llu cycles", static_cast<long long>(first.duration.count()),
          static_cast<unsigned long long>(first.frames), static_cast<unsigned long long>(first.cycles));
    Print(
        "run: %lld s, %llu frames (BGRA %llu, I420 %llu, NV12 %llu, NV21 %llu), %llu cycles of which %llu saw a "
        "frame, %llu callbacks, %llu calls from inside them",
        static_cast<long long>(main.duration.count()), static_cast<unsigned long long>(main.frames),
        static_cast<unsigned long long>(main.framesOf[0]), static_cast<unsigned long long>(main.framesOf[1]),
        static_cast<unsigned long long>(main.framesOf[2]), static_cast<unsigned long long>(main.framesOf[3]),
        static_cast<unsigned long long>(main.cycles), static_cast<unsigned long long>(main.cyclesWithFrames),
        static_cast<unsigned long long>(calls.callbacks()), static_cast<unsigned long long>(calls.reentries()));
    uint64_t total = 0;
    std::string uncalled;
    for (const auto& [name, count] : calls.CallCounts()) {
        total += count;
        uncalled += count == 0 ? std::string(" ") + name : "";
    }
    Print("%llu calls of %zu exports%s%s", static_cast<unsigned long long>(total), calls.CallCounts().size(),
          uncalled.empty() ? "" : "; never called:", uncalled.c_str());
    journal::StopWatchdog();
    if (const auto pause = journal::LongestPause(); pause.count() > 0) {
        Print("the whole process stood still for %lld s at one time, which no call was charged with",
              static_cast<long long>(pause.count()));
    }

    if (left) {
        constexpr int64_t kWorthNaming = 16 << 10;
        left->PrintGrowthSince(census, kWorthNaming);
        const Census::NotTheLibrarys notTheLibrarys = left->NotTheLibrarysSince(census);
        Print("of the growth, %d handles and %d GDI objects are not the library's", notTheLibrarys.handles,
              notTheLibrarys.gdiObjects);
        Footprint library = end;
        library.counts.handles -= notTheLibrarys.handles;
        library.counts.gdiObjects -= notTheLibrarys.gdiObjects;
        if (!Within(library, baseline)) {
            journal::Fail("the run left resources behind");
        }
        Print(
            "what grew is this program's own, the threading runtime's, or Wine's regions or caption fonts, and not the "
            "library's");
    }
    Print("passed, seed %llu", static_cast<unsigned long long>(options.seed));
    return EXIT_SUCCESS;
}

}  // namespace
}  // namespace stress

int main(int argc, char** argv) {
    const stress::Options options = stress::Parse(argc, argv);
    return stress::Run(options);
}
