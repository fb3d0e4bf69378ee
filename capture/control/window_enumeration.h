#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Lists of top-level windows, topmost first. Each function appends to the list it is given. For any thread.

struct RuvoWindowInfo {
    HWND window;
    std::string title;
    std::string processName;  // never empty
};

void EnumTopLevelWindows(std::vector<HWND>& windows);

// Whether a user would think of it as a window to share. With `checkOwner`, the dialogs of such a window are not.
bool IsCapturableWindow(HWND window, bool includeIconic, bool checkOwner);

// Minimised ones included.
void EnumCapturableWindows(std::vector<HWND>& windows);

// Without the windows whose process cannot be opened.
void EnumCapturableWindowInfos(std::vector<RuvoWindowInfo>& infos, bool includeIconic);

// Both empty on failure.
std::string GetWindowProcessFileName(HWND window);
std::string GetWindowTitleUtf8(HWND window);
