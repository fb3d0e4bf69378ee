#pragma once

#include "capture/win32/handles.h"

#include <dwmapi.h>

namespace win32 {

using UniqueThumbnail = Unique<HTHUMBNAIL, DwmUnregisterThumbnail>;

}  // namespace win32
