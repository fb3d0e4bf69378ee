#pragma once

#include "capture/control/capture_log.h"

inline constexpr char kThumbnailTag[] = "Thumbnail";
