#include "xplatform/common/log.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "xplatform/common/clock.h"
#include "xplatform/common/process_exit.h"
#include "xplatform/common/thread_keys.h"

namespace {

// Nothing here has a destructor, so logging works before and after the library's static objects live.
struct Channel {
    std::atomic<int32_t> threshold = RUVOLOG_DEBUG;
    std::atomic<ruvolog_sink> sink = nullptr;

    ruvolog_sink SinkFor(int32_t level) const { return level <= threshold ? sink.load() : nullptr; }
};

constinit Channel g_base;
constinit Channel g_modules[2];
constinit std::atomic<ruvolog_clock> g_clock = nullptr;

Channel* FindModule(int32_t module) {
    return module >= 0 && module < std::ssize(g_modules) ? &g_modules[module] : nullptr;
}

template <typename Function>
int SetOnce(std::atomic<Function>& slot, Function function) {
    Function none = nullptr;
    return slot.compare_exchange_strong(none, function) ? 0 : errno = EEXIST;
}

// A level outside the table reads as the nearest one inside.
const char* LevelText(int32_t level) {
    static constexpr const char* kTexts[] = {"[important   ]", "[error   ]", "[warning ]", "[notice  ]", "[debug   ]"};
    return kTexts[std::clamp<int32_t>(level, RUVOLOG_IMPORTANT, RUVOLOG_DEBUG)];
}

// Asking for the time zone takes locks that a thread may have died with, so at exit the last answer stands.
time_t SecondsEastOfUtc(time_t at) {
    static constinit std::atomic<time_t> lastKnown = 0;
    tm local{};
    if (ruvo_process_is_exiting() || localtime_s(&local, &at) != 0) {
        return lastKnown;
    }
    return lastKnown = _mkgmtime(&local) - at;
}

class Line {
public:
    void AppendDate(time_t seconds) {
        const std::chrono::sys_seconds local{std::chrono::seconds(seconds + SecondsEastOfUtc(seconds))};
        const auto midnight = std::chrono::floor<std::chrono::days>(local);
        const std::chrono::year_month_day date(midnight);
        const std::chrono::hh_mm_ss time(local - midnight);
        Append("[%04d-%02u-%02u %02d:%02d:%02d]", int{date.year()}, unsigned{date.month()}, unsigned{date.day()},
               static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
               static_cast<int>(time.seconds().count()));
    }

    void Append(const char* format, ...) RUVOLOG_FORMAT(2, 3) {
        va_list arguments;
        va_start(arguments, format);
        AppendList(format, arguments);
        va_end(arguments);
    }

    void AppendList(const char* format, va_list arguments) RUVOLOG_FORMAT(2, 0) {
        const auto wanted = static_cast<uint32_t>(std::max(std::vsnprintf(end(), room() + 1, format, arguments), 0));
        m_cut = m_cut || wanted > room();
        m_length += std::min(wanted, room());
    }

    const char* Finish() {
        if (m_cut) {
            // Up to two bytes of a multi-byte character go with the part that was cut off.
            for (int i = 0; i < 2 && static_cast<unsigned char>(m_text[m_length - 1]) >= 0x80; ++i) {
                --m_length;
            }
        }
        std::strcpy(end(), m_cut ? kEllipsis : "");
        return m_text;
    }

    uint32_t length() const { return m_length; }

private:
    static constexpr char kEllipsis[] = "...";

    char* end() { return m_text + m_length; }
    uint32_t room() const { return kRuvoLogMaxText - m_length; }

    char m_text[kRuvoLogMaxText + sizeof kEllipsis];
    uint32_t m_length = 0;
    bool m_cut = false;
};

}  // namespace

void ruvolog_print(int32_t module, int32_t level, const char* tag, uint32_t line, const char* format, ...) {
    const Channel* channel = FindModule(module);
    if (const ruvolog_sink sink = channel ? channel->SinkFor(level) : nullptr) {
        va_list arguments;
        va_start(arguments, format);
        ruvolog_emit(sink, level, tag, line, format, arguments);
        va_end(arguments);
    }
}

void ruvolog_base_print(int32_t level, const char* tag, uint32_t line, const char* format, ...) {
    if (const ruvolog_sink sink = g_base.SinkFor(level)) {
        va_list arguments;
        va_start(arguments, format);
        ruvolog_emit(sink, level, tag, line, format, arguments);
        va_end(arguments);
    }
}

int ruvolog_fail(int code, const char* tag, const char* message, std::source_location where) {
    ruvolog_base_print(RUVOLOG_ERROR, tag, where.line(), "%s", message);
    return errno = code;
}

void ruvolog_emit(ruvolog_sink sink, int32_t level, const char* tag, uint32_t line, const char* format,
                  va_list arguments) {
    if (!sink) {
        return;
    }
    const DWORD lastError = GetLastError();
    const int lastErrno = errno;

    ruvo_timeval now;
    ruvo_gettimeofday(&now, nullptr);
    Line text;
    text.AppendDate(now.seconds);
    if (const ruvolog_clock clock = g_clock) {
        text.AppendDate(clock());
    }
    const auto* thread = static_cast<const char*>(ruvothread_getkeyvalue(RUVOTHREAD_KEY_NAME));
    text.Append("[%lu]%s[%s:%lu][%s:%u]: ", GetTickCount(), LevelText(level), thread ? thread : "unnamed thread",
                GetCurrentThreadId(), tag, line);
    const uint32_t prefixLength = text.length();
    text.AppendList(format, arguments);
    sink(level, tag, line, text.Finish(), prefixLength);

    errno = lastErrno;
    SetLastError(lastError);
}

int ruvolog_set_base_level(int32_t level) {
    g_base.threshold = level;
    return 0;
}

int ruvolog_set_module_level(int32_t module, int32_t level) {
    if (Channel* channel = FindModule(module)) {
        channel->threshold = level;
    }
    return 0;
}

int ruvolog_set_base_sink(ruvolog_sink sink) {
    return SetOnce(g_base.sink, sink);
}

int ruvolog_set_module_sink(int32_t module, ruvolog_sink sink) {
    Channel* channel = FindModule(module);
    return channel ? SetOnce(channel->sink, sink) : 0;
}

int ruvolog_set_clock_callback(ruvolog_clock clock) {
    return SetOnce(g_clock, clock);
}
