#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "capture/control/capture_config.h"

// Recognises the windows of the programs that need special care. For any thread.

bool IsChromeWindow(HWND window);
bool IsPowerPointWindow(HWND window);
bool IsWpsPresentationWindow(HWND window);

// The window's description when it is the slide show of a presentation program of that type.
std::optional<RuvoScreenCaptureProcessWindowInfo> AsSlideShow(HWND window, WindowSpecialType type);

// Whether a window of another process is really part of the target, whose executable has the given path.
bool IsPartOfTarget(HWND window, const std::wstring& targetPath);
