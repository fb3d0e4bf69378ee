#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "xplatform/common/log.h"

namespace test {

// Collects what any thread logs on the base library's channel while it exists, as "tag: message". One at a time.
class BaseLog {
public:
    BaseLog() {
        ruvolog_set_base_sink(Sink);
        const std::lock_guard lock(s_mutex);
        s_current = this;
    }
    BaseLog(const BaseLog&) = delete;
    BaseLog& operator=(const BaseLog&) = delete;
    ~BaseLog() {
        const std::lock_guard lock(s_mutex);
        s_current = nullptr;
    }

    std::vector<std::string> Lines() const {
        const std::lock_guard lock(s_mutex);
        return m_lines;
    }

    bool Has(std::string_view line) const { return std::ranges::count(Lines(), line) > 0; }

private:
    static void Sink(int32_t, const char* tag, uint32_t, const char* text, uint32_t prefixLength) {
        const std::lock_guard lock(s_mutex);
        if (s_current) {
            s_current->m_lines.push_back(std::string(tag) + ": " + (text + prefixLength));
        }
    }

    static inline std::mutex s_mutex;  // Guards s_current and its lines.
    static inline BaseLog* s_current = nullptr;
    std::vector<std::string> m_lines;
};

}  // namespace test
