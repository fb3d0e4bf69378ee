#include "thumbnail/image.h"

#include <cstring>
#include <new>

void ImageDeleter::operator()(ThumbnailImage* image) const {
    delete[] image->bits;
    delete image;
}

UniqueImage MakeImage(int32_t width, int32_t height, std::span<const std::byte> pixels) {
    UniqueImage image(new (std::nothrow)
                          ThumbnailImage{width, height, 0, static_cast<int32_t>(pixels.size()), nullptr});
    if (!image) {
        return nullptr;
    }
    image->bits = new (std::nothrow) uint8_t[pixels.size()];
    if (!image->bits) {
        return nullptr;
    }
    std::memcpy(image->bits, pixels.data(), pixels.size());
    return image;
}
