/*
 * Runs a thread that opens, closes and changes random windows at random intervals, so that the
 * arena's set of windows keeps shifting. Each step draws one action from a generator seeded by the
 * caller. The two window lists have no lock: the thread alone uses them until the destructor has
 * joined it. A window enters the arena after it is made and leaves it before it is destroyed.
 */
#include "tests/stress/churn.h"

#include "tests/stress/journal.h"

namespace stress {
namespace {

constexpr size_t kMostOwnWindows = 6;
constexpr size_t kMostForeignWindows = 2;

// Width and height are added to the corner, so the rectangle is never empty: left 1800 and width
// 40 give right 1840.
RECT SomeRect(Random& random) {
    // Mostly on the screen, sometimes partly or wholly off it.
    const LONG left = Between(random, -200, 1800);
    const LONG top = Between(random, -200, 1000);
    return {left, top, left + Between(random, 40, 900), top + Between(random, 40, 700)};
}

test::WindowOptions SomeWindow(Random& random) {
    test::WindowOptions options;
    options.rect = SomeRect(random);
    const test::Color colors[] = {test::kRed, test::kGreen, test::kBlue, test::kYellow, test::kGrey};
    for (test::Color& color : options.colors) {
        color = colors[Between(random, 0, 4)];
    }
    options.title = L"Stress window " + std::to_wstring(Between(random, 0, 999));
    if (Chance(random, 0.5)) {
        options.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    }
    return options;
}

}  // namespace

// The thread starts in the body, when every member is ready for it, and it holds `this`, so the
// object must stay where it is.
Churn::Churn(Arena& arena, uint64_t seed) : m_arena(arena) {
    m_thread = std::thread([this, seed] { Run(seed); });
}

Churn::~Churn() {
    // The flag is read only between steps, so the join waits for the step under way and its sleep.
    m_stopping = true;
    m_thread.join();
    const journal::Entry entry("closing every window");
    for (auto& window : m_own) {
        m_arena.RemoveWindow(window->hwnd());
    }
    for (auto& window : m_foreign) {
        m_arena.RemoveWindow(window->hwnd());
    }
    m_own.clear();
    m_foreign.clear();
}

void Churn::Run(uint64_t seed) {
    journal::NameThread("windows");
    Random random(seed);
    while (!m_stopping) {
        Step(random);
        Sleep(Between(random, 5, 60));
    }
}

void Churn::Step(Random& random) {
    const int what = Between(random, 0, 9);
    // Of ten draws, 0 to 2 open, 3 and 4 close and the other five change. Opening outweighs
    // closing, so the lists tend to fill up to their limits.
    if (what < 3) {
        Open(random);
    } else if (what < 5) {
        CloseOne(random);
    } else {
        Change(random);
    }
}

void Churn::Open(Random& random) {
    if (Chance(random, 0.1)) {
        // At the limit the step does nothing; it does not open a window of the other kind instead.
        if (m_foreign.size() < kMostForeignWindows) {
            const journal::Entry entry("opening a window of another process");
            m_foreign.push_back(std::make_unique<test::ForeignWindow>(SomeWindow(random)));
            m_arena.AddWindow(m_foreign.back()->hwnd(), false);
        }
    } else if (m_own.size() < kMostOwnWindows) {
        const journal::Entry entry("opening a window");
        m_own.push_back(std::make_unique<test::TestWindow>(SomeWindow(random)));
        m_arena.AddWindow(m_own.back()->hwnd(), true);
    }
}

void Churn::CloseOne(Random& random) {
    const auto close = [&](auto& windows) {
        // Must come before the draw, since size() - 1 wraps around on an empty list.
        if (!windows.empty()) {
            const journal::Entry entry("closing a window");
            const auto chosen = windows.begin() + Between<ptrdiff_t>(random, 0, windows.size() - 1);
            m_arena.RemoveWindow((*chosen)->hwnd());
            windows.erase(chosen);
        }
    };
    if (Chance(random, 0.1)) {
        close(m_foreign);
    } else {
        close(m_own);
    }
}

void Churn::Change(Random& random) {
    if (m_own.empty()) {
        return;
    }
    test::TestWindow& window = *m_own[Between<size_t>(random, 0, m_own.size() - 1)];
    switch (Between(random, 0, 5)) {
        case 0:
        case 1: {
            const journal::Entry entry("moving a window");
            window.Move(SomeRect(random));
            break;
        }
        case 2: {
            const journal::Entry entry("minimising a window");
            window.Show(SW_MINIMIZE);
            break;
        }
        case 3: {
            const journal::Entry entry("restoring a window");
            // Also brings back a window that an earlier step hid or maximised.
            window.Show(SW_RESTORE);
            break;
        }
        case 4: {
            const journal::Entry entry("maximising or hiding a window");
            window.Show(Chance(random, 0.5) ? SW_MAXIMIZE : SW_HIDE);
            break;
        }
        default: {
            const journal::Entry entry("repainting a window");
            window.SetColors(test::Solid(Chance(random, 0.5) ? test::kGreen : test::kBlue));
            break;
        }
    }
}

}  // namespace stress
