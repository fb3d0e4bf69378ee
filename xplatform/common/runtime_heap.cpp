#include "xplatform/common/runtime_heap.h"

#include <cstdio>

namespace ruvo {

void fail_buffer_assertion(const char* expression) {
    std::fprintf(stderr, "Assertion failed: %s, file ruvostream\n", expression);
    std::fflush(stderr);
    std::abort();
}

}  // namespace ruvo
