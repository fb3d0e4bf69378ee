#include "capture/control/log_writer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>

#include "capture/control/capture_log.h"
#include "capture/control/screen_capture_impl.h"
#include "capture/control/utility.h"
#include "xplatform/common/file.h"
#include "xplatform/common/strutf8.h"
#include "xplatform/common/task.h"

namespace RuvoLog {
namespace {

constexpr char kTag[] = "RuvoLog";

constexpr std::string_view kKey = RUVO_LOG_KEY;
constexpr char kVersionHeader[] = "*** SDK Version: " RUVO_BUILD_IDENTIFIER;
constexpr size_t kMaxPathBytes = 511;
constexpr uint32_t kLinesPerFlush = 4;

using Paths = std::array<std::string, 3>;

std::atomic<int32_t> g_level = RUVOLOG_DEBUG;

// The logger thread's own.
class LogFiles {
public:
    void Open(Paths paths, uint64_t limit) {
        m_paths = std::move(paths);
        m_limit = limit;
        m_size = ruvofile_size(m_paths[0].c_str());
        m_index = 0;
        if (!m_file) {
            OpenPath(m_paths[0]);
        }
    }

    void Close() { m_file.reset(); }

    // The line is scrambled already.
    void Write(std::string_view line) {
        if (!m_file) {
            return;
        }
        m_size += line.size() + 1;
        if (m_size > m_limit) {
            Rotate();
        }
        Append(line);
        if (m_file && (g_level == RUVOLOG_DEBUG || m_lineCount++ % kLinesPerFlush == 0)) {
            std::fflush(m_file.get());
        }
    }

    void RemoveLogAfterUpload() {
        m_size = 0;
        m_index = 0;
        Close();
        for (const std::string& path : m_paths) {
            ruvofile_remove(path.c_str());
        }
        OpenPath(m_paths[0]);
        Append(Scramble(kVersionHeader));
        LOG_NOTICE(kTag, "[remove_log_after_upload]");
    }

private:
    bool OpenPath(const std::string& path) {
        m_file.reset(ruvofile_fopen(path.c_str(), "ab+"));
        return m_file != nullptr;
    }

    void Append(std::string_view line) {
        if (m_file) {
            std::fwrite(line.data(), 1, line.size(), m_file.get());
            std::fputc('\n', m_file.get());
        }
    }

    void Rotate() {
        Close();
        m_index = (m_index + 1) % m_paths.size();
        m_size = 0;
        const std::string& next = m_paths[m_index];
        ruvofile_remove(next.c_str());
        if (OpenPath(next)) {
            Append(Scramble(kVersionHeader));
        } else if (OpenPath(m_paths[0])) {
            Append(Scramble("*** open log file error:" + next));
        }
    }

    Paths m_paths;
    uint64_t m_limit = 0;
    uint64_t m_size = 0;  // counted into the open file
    size_t m_index = 0;   // of the open file's path
    uint32_t m_lineCount = 0;
    ruvo::io::file_ptr m_file;
};

// Never destroyed, because the logger thread is never stopped.
LogFiles& Files() {
    static LogFiles& files = *new LogFiles;
    return files;
}

void Post(std::function<void()> work) {
    if (const auto instance = RuvoScreenCaptureImpl::GetInstance()) {
        instance->GetQueueRunner()->PostTask(std::move(work), instance->GetLoggerTask());
    }
}

bool HasRoom(const std::string& path) {
    return static_cast<uint64_t>(ruvofile_size(path.c_str())) < kFileSizeLimit;
}

}  // namespace

bool InitInFolder(const char* folder) {
    const ruvo::strutf8 given(folder);
    std::string base(given.view());
    if (given.EndsWith("\\") || given.EndsWith("/")) {
        base.pop_back();
    }
    Paths paths{base + "\\ruvoscreencaplog1.txt", base + "\\ruvoscreencaplog2.txt", base + "\\ruvoscreencaplog3.txt"};
    if (given.empty() || paths[0].size() > kMaxPathBytes) {
        return false;
    }
    if (!ruvofile_path_exist(base.c_str())) {
        ruvofile_create_path(base.c_str());
    }

    if (const auto current = std::ranges::find_if(paths, HasRoom); current != paths.end()) {
        std::ranges::rotate(paths, current);
    } else {
        for (const std::string& path : paths) {
            ruvofile_remove(path.c_str());
        }
    }
    Init(paths[0], paths[1], paths[2], kFileSizeLimit);
    return true;
}

void Init(std::string current, std::string second, std::string third, uint64_t limit) {
    Post([paths = Paths{std::move(current), std::move(second), std::move(third)}, limit] {
        Files().Open(paths, limit);
    });
    ruvolog_set_module_sink(kCaptureLogModule, Sink);
    LOG_NOTICE(kTag, "%s", kVersionHeader);
}

void SetLevel(int32_t level) {
    g_level = level;
}

void Sink(int32_t level, const char*, uint32_t, const char* text, uint32_t) {
    if (level <= g_level) {
        Post([line = Scramble(text)] { Write(line); });
    }
}

void Write(std::string_view line) {
    Files().Write(line);
}

void PostClose() {
    Post([] { Files().Close(); });
}

void PostRemoveLogAfterUpload() {
    Post(RemoveLogAfterUpload);
}

void RemoveLogAfterUpload() {
    Files().RemoveLogAfterUpload();
}

bool IsScrambleSafe(char byte) {
    return byte != '\0' && byte != '\n';
}

std::string Scramble(std::string_view text) {
    std::string scrambled(text);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto mixed = static_cast<char>(text[i] ^ kKey[i % kKey.size()]);
        if (IsScrambleSafe(text[i]) && IsScrambleSafe(mixed)) {
            scrambled[i] = mixed;
        }
    }
    return scrambled;
}

void ScrambleInPlace(char* text) {
    std::ranges::copy(Scramble(text), text);
}

void DebugOutputSink(const char* format, va_list arguments) {
    char text[kRuvoLogMaxText + 1] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    const size_t prefix = std::strftime(text, sizeof text, "[%Y-%m-%d %H:%M:%S][ruvo] ", &local);
    const int length = std::vsnprintf(text + prefix, sizeof text - prefix, format, arguments);

    std::string line = text;
    if (length > 0 && prefix + length > kRuvoLogMaxText) {
        // Up to two bytes go, when they may be the beginning of a character.
        for (int dropped = 0; dropped < 2 && (line.back() & 0x80); ++dropped) {
            line.pop_back();
        }
        line += "...";
    }
    OutputDebugStringW((Utility::Utf8ToWString(line.c_str()) + L'\n').c_str());
}

}  // namespace RuvoLog
