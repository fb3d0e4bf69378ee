#include "capture/control/log_writer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>

#include <io.h>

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
constexpr uint64_t kRetryAfterMs = 1000;

using Paths = std::array<std::string, 3>;

std::atomic<int32_t> g_level = RUVOLOG_DEBUG;
std::atomic<bool> g_setUp = false;  // once there is a file to write to

bool HasRoom(const std::string& path) {
    return static_cast<uint64_t>(ruvofile_size(path.c_str())) < kFileSizeLimit;
}

// 0 when the file does not exist.
uint64_t LastWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Utility::Utf8ToWString(path.c_str()).c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
}

// The one written last, the first of the files when none exists. A file system keeps the time in coarse steps, so a
// rotation often leaves two files written at the same time: of those, the one after the other in rotation order is the
// newer, and else the one with room.
size_t NewestFile(const Paths& paths) {
    size_t newest = 0;
    uint64_t newestTime = 0;
    for (size_t index = 0; index < paths.size(); ++index) {
        const uint64_t time = LastWriteTime(paths[index]);
        const bool follows = index == (newest + 1) % paths.size();
        if (time > newestTime || (time == newestTime && time != 0 && (follows || !HasRoom(paths[newest])))) {
            newest = index;
            newestTime = time;
        }
    }
    return newest;
}

// The logger thread's own.
class LogFiles {
public:
    // The same paths keep the open file and what is counted of it; others take effect at once.
    void Open(Paths paths, uint64_t limit) {
        m_limit = limit;
        if (m_file && paths == m_paths) {
            return;
        }
        Close();
        m_paths = std::move(paths);
        m_index = 0;
        OpenCounted(m_paths[0]);
    }

    // Goes on where the files of the folder were written last, so that a rotation removes the oldest lines and never
    // the newest, of an earlier run or of this one. Where the newest file is full, the next one is begun anew. The
    // folder that is open already stays as it is.
    void SetUp(Paths folder) {
        if (m_file && folder == m_folder) {
            return;
        }
        // Whatever is still buffered counts for the choice, when the files are the same.
        Close();
        m_folder = folder;
        const size_t newest = NewestFile(folder);
        const bool full = !HasRoom(folder[newest]);
        std::ranges::rotate(folder, folder.begin() + static_cast<ptrdiff_t>((newest + full) % folder.size()));
        if (full) {
            Empty(folder[0]);
        }
        Open(std::move(folder), kFileSizeLimit);
    }

    void Flush() {
        if (m_file) {
            std::fflush(m_file.get());
        }
    }

    void Close() {
        m_file.reset();
        m_lost = false;
    }

    // The line is scrambled already.
    void Write(std::string_view line) {
        if (!m_file && !RetryRotation()) {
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
        Close();
        for (const std::string& path : m_paths) {
            Empty(path);
        }
        m_index = 0;
        m_size = 0;
        OpenCounted(m_paths[0]);
        Append(Scramble(kVersionHeader));
        LOG_NOTICE(kTag, "[remove_log_after_upload]");
    }

private:
    bool OpenPath(const std::string& path) {
        m_file.reset(ruvofile_fopen(path.c_str(), "ab+"));
        return m_file != nullptr;
    }

    // Counts what the file holds already, which need not be what this writer put there.
    bool OpenCounted(const std::string& path) {
        if (!OpenPath(path)) {
            return false;
        }
        const int64_t size = _filelengthi64(_fileno(m_file.get()));
        m_size = size > 0 ? static_cast<uint64_t>(size) : 0;
        return true;
    }

    // A file that another program holds without letting it be deleted, as the C runtime opens files, is mostly held
    // with leave to write, and opening it for writing from the start empties it.
    static void Empty(const std::string& path) {
        if (ruvofile_remove(path.c_str()) != 0) {
            const ruvo::io::file_ptr emptied(ruvofile_fopen(path.c_str(), "wb"));
        }
    }

    void Append(std::string_view line) {
        if (m_file) {
            std::fwrite(line.data(), 1, line.size(), m_file.get());
            std::fputc('\n', m_file.get());
        }
    }

    // Begins the next file in turn anew. One that cannot be emptied goes on as far as it has room, and one without room
    // is passed over, so that no file grows past the limit by more than the line that began it, whoever else holds
    // the files. When none has room the lines are dropped, and another rotation is tried a little later.
    void Rotate() {
        Close();
        for (size_t tried = 0; tried < m_paths.size(); ++tried) {
            m_index = (m_index + 1) % m_paths.size();
            const std::string& next = m_paths[m_index];
            Empty(next);
            if (OpenCounted(next)) {
                if (m_size <= m_limit) {
                    Append(Scramble(kVersionHeader));
                    return;
                }
                Close();
            } else if (OpenWithRoom(m_paths[0])) {
                Append(Scramble("*** open log file error:" + next));
                return;
            }
        }
        m_lost = true;
        m_retryTick = GetTickCount64() + kRetryAfterMs;
    }

    bool OpenWithRoom(const std::string& path) {
        if (OpenCounted(path) && m_size <= m_limit) {
            return true;
        }
        Close();
        return false;
    }

    bool RetryRotation() {
        if (m_lost && GetTickCount64() >= m_retryTick) {
            Rotate();
        }
        return m_file != nullptr;
    }

    Paths m_paths;   // the open file's first, then the next ones in rotation order
    Paths m_folder;  // of the last set-up
    uint64_t m_limit = 0;
    uint64_t m_size = 0;  // counted into the open file
    size_t m_index = 0;   // of the open file's path
    uint32_t m_lineCount = 0;
    bool m_lost = false;  // when a rotation found no file with room
    uint64_t m_retryTick = 0;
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

void RegisterSink() {
    g_setUp = true;
    ruvolog_set_module_sink(kCaptureLogModule, Sink);
    LOG_NOTICE(kTag, "%s", kVersionHeader);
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
    // The choice of the file waits for the lines logged before, which may still go into it.
    Post([paths = std::move(paths)] { Files().SetUp(paths); });
    RegisterSink();
    return true;
}

void Init(std::string current, std::string second, std::string third, uint64_t limit) {
    Post([paths = Paths{std::move(current), std::move(second), std::move(third)}, limit] {
        Files().Open(paths, limit);
    });
    RegisterSink();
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

bool WaitUntilWritten(uint32_t boundMs) {
    if (!g_setUp) {
        return true;
    }
    const auto instance = RuvoScreenCaptureImpl::GetInstance();
    if (!instance || instance->GetLoggerTask()->IsCurrentThread()) {
        return false;
    }
    const auto written = std::make_shared<RuvoTaskCompletion>();
    return instance->GetQueueRunner()->PostTask([] { Files().Flush(); }, instance->GetLoggerTask(), 0, written) != 0 &&
           WaitForSingleObject(written->event.get(), boundMs) == WAIT_OBJECT_0;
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
