#pragma once

// Logging. There are three channels, each with its own threshold and sink: the base library's own and modules 0 and 1.
// A line that passes its channel's threshold is formatted as
//
//     [2024-05-01 12:00:00][81234567][error   ][capture:4120][task:57]: message
//
// (date, tick count, level, thread, tag and source line) and handed to the sink on the thread that logs. Any thread may
// log at any time, also while the process exits. Logging changes neither errno nor the thread's last error.

#include <cstdarg>
#include <cstdint>
#include <source_location>

#ifdef __GNUC__
#define RUVOLOG_FORMAT(format_index, first_argument) __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define RUVOLOG_FORMAT(format_index, first_argument)
#endif

enum ruvolog_level : int32_t {
    RUVOLOG_IMPORTANT = 0,
    RUVOLOG_ERROR = 1,
    RUVOLOG_WARNING = 2,
    RUVOLOG_NOTICE = 3,
    RUVOLOG_DEBUG = 4,
};

// A line with more text than this is cut and ends in "...".
inline constexpr uint32_t kRuvoLogMaxText = 10240;

// `text` is the whole line, without a line break; the message begins at `prefix_length`.
using ruvolog_sink = void (*)(int32_t level, const char* tag, uint32_t line, const char* text, uint32_t prefix_length);

// A second clock, such as a server's, in seconds since 1970. Its date follows the local one in every line.
using ruvolog_clock = uint32_t (*)();

// Logs on module 0 or 1; any other module is ignored.
void ruvolog_print(int32_t module, int32_t level, const char* tag, uint32_t line, const char* format, ...)
    RUVOLOG_FORMAT(5, 6);

// Logs on the base library's channel.
void ruvolog_base_print(int32_t level, const char* tag, uint32_t line, const char* format, ...) RUVOLOG_FORMAT(4, 5);

#define RUVOLOG_BASE(level, tag, ...) ruvolog_base_print(level, tag, __LINE__, __VA_ARGS__)

// How the base library reports a failure: logs the message as an error, sets errno to `code` and returns `code`.
int ruvolog_fail(int code, const char* tag, const char* message,
                 std::source_location where = std::source_location::current());

// Builds a line and hands it to `sink`, whatever the thresholds. Does nothing without a sink.
void ruvolog_emit(ruvolog_sink sink, int32_t level, const char* tag, uint32_t line, const char* format,
                  va_list arguments) RUVOLOG_FORMAT(5, 0);

// Lines above the threshold are dropped before they are formatted. Every threshold starts at RUVOLOG_DEBUG. Return 0.
int ruvolog_set_base_level(int32_t level);
int ruvolog_set_module_level(int32_t module, int32_t level);

// Each can be set once, so that no function is replaced under a line in flight. Return 0, or EEXIST (also in errno).
int ruvolog_set_base_sink(ruvolog_sink sink);
int ruvolog_set_module_sink(int32_t module, ruvolog_sink sink);
int ruvolog_set_clock_callback(ruvolog_clock clock);
