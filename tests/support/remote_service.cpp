#include "tests/support/remote_service.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test {

RemoteService::RemoteService(const std::vector<Answer>& script)
    : m_section(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(RemoteServiceControl),
                                   RemoteServiceControl::kName)),
      m_view(MapViewOfFile(m_section.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0)) {
    for (size_t step = 0; step < RemoteServiceControl::kMaxSteps; ++step) {
        control().script[step] = script[std::min(step, script.size() - 1)];
    }
    m_process.emplace(L"remote_service_process.exe");
    EXPECT_EQ(m_process->ReadLine(), "serving");
}

}  // namespace test
