#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "ruvo_screencapture.h"

struct ImageDeleter {
    void operator()(ThumbnailImage* image) const;
};

// An image record with its pixels, until it is released into a record for the host.
using UniqueImage = std::unique_ptr<ThumbnailImage, ImageDeleter>;

// A record around a copy of the pixels; null when there is no memory for it.
UniqueImage MakeImage(int32_t width, int32_t height, std::span<const std::byte> pixels);
