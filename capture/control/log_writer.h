#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

// The sink of the capture code's log channel: three files, used in turn, of scrambled lines. Any thread may call these;
// the files are touched only on the logger thread, in call order.
namespace RuvoLog {

inline constexpr uint64_t kFileSizeLimit = 5 * 1024 * 1024;

// Registers the sink and goes on in the folder's file that was written last, creating the folder when missing. The
// folder that is in use already changes nothing; another takes the place of the one before at once. False, with
// nothing changed, when the folder is empty or makes the paths too long.
bool InitInFolder(const char* folder);

// Registers the sink and writes into the current file, the same paths keeping the file that is open.
void Init(std::string current, std::string second, std::string third, uint64_t limit);
// Lines above the level are dropped.
void SetLevel(int32_t level);

void Sink(int32_t level, const char* tag, uint32_t line, const char* text, uint32_t prefixLength);

// These two run on the logger thread only. Write takes a scrambled line, and rotates the files when it makes the
// current one too large.
void Write(std::string_view line);
// Removes all three files and begins the first anew.
void RemoveLogAfterUpload();

// Waits until the lines that the caller has logged are in the file, with what was logged before them, but no longer
// than the bound, and returns whether they are. At once true before any set-up, and at once false where the logger
// cannot be reached: on its own thread and once the singleton is being destroyed.
bool WaitUntilWritten(uint32_t boundMs);

void PostClose();
void PostRemoveLogAfterUpload();

// XOR with the build's key, which undoes itself. It keeps the log from a casual glance and is no protection.
std::string Scramble(std::string_view text);
void ScrambleInPlace(char* text);
// Scrambling neither changes nor produces the bytes that end a text or a line.
bool IsScrambleSafe(char byte);

// An alternative output: one dated line to the debugger.
void DebugOutputSink(const char* format, va_list arguments);

}  // namespace RuvoLog
