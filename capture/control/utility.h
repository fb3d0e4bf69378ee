#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Helpers without state, for any thread.
namespace Utility {

// Null gives the empty text.
std::wstring Utf8ToWString(const char* text);
std::string WStringToUtf8(const wchar_t* text);
inline std::string WStringToUtf8(const std::wstring& text) {
    return WStringToUtf8(text.c_str());
}

// Empty parts count; an empty delimiter gives no parts.
std::vector<std::string> SplitString(std::string_view text, std::string_view delimiter);

// Fills a text field of a C record: as much as fits before the terminator, and zeros behind it.
template <size_t Size>
void CopyText(char (&field)[Size], std::string_view text) {
    const size_t length = text.copy(field, Size - 1);
    std::char_traits<char>::assign(field + length, Size - length, '\0');
}

// For rectangles whose size is known to fit, as every window's and monitor's does.
inline LONG Width(const RECT& rect) {
    return rect.right - rect.left;
}
inline LONG Height(const RECT& rect) {
    return rect.bottom - rect.top;
}
inline int64_t Area(const RECT& rect) {
    return int64_t{Width(rect)} * Height(rect);
}

bool IsRectEqual(const RECT& a, const RECT& b);
bool IsRectSameSize(const RECT& a, const RECT& b);
// At least one pixel wide and high.
bool IsRectValid(const RECT& rect);
// Empty when they do not meet.
RECT Intersection(const RECT& a, const RECT& b);
// The rectangle as seen from the top-left corner of `origin`.
RECT RelativeTo(RECT rect, const RECT& origin);

// Restores the window when it is minimised, and makes it the foreground window. Each step waits for the window's
// thread, so `wanted` is asked before each whether it is still to be taken: false leaves the rest undone, and makes the
// result false.
bool BringWindowToFront(
    HWND window, const std::function<bool()>& wanted = [] { return true; });

// Never waits for another thread. This and the other queries give empty or 0 when they fail.
std::wstring GetWindowTitle(HWND window);
std::wstring GetWindowProcessPath(HWND window);
std::wstring GetWindowMonitorName(HWND window);
std::wstring GetMonitorName(HMONITOR monitor);
uint32_t GetWindowProcessId(HWND window);
bool IsWindowOfCurrentProcess(HWND window);

// True also when nobody can tell.
bool IsDwmCompositionEnabled();

// Whether any blue, green or red byte among `size` bytes of BGRA is set.
bool HasNonBlackPixel(const uint8_t* data, size_t size);
// Sets the alpha byte of every whole pixel.
void MakeOpaque(uint8_t* data, size_t size);
// Copies `size` bytes of BGRA, which may be the same bytes, and sets the alpha byte of every whole pixel on the way.
void CopyOpaque(uint8_t* to, const uint8_t* from, size_t size);

}  // namespace Utility
