#pragma once

#include <windows.h>

#include <wrl/client.h>

namespace win32 {

using Microsoft::WRL::ComPtr;

}  // namespace win32
