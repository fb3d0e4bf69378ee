#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace test {

// A program started by a test, which ends with this object, or with the test's process, at the latest. A relative path
// starts at the working folder, which CTest sets to the one that holds the built programs.
class ChildProcess {
public:
    explicit ChildProcess(std::wstring commandLine);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // The next line of its standard output; empty once that is closed.
    std::string ReadLine();
    // Its exit code; nothing when it did not start or is still running at the deadline.
    std::optional<DWORD> WaitForExit();

private:
    HANDLE m_job = nullptr;
    HANDLE m_process = nullptr;
    HANDLE m_output = nullptr;
};

}  // namespace test
