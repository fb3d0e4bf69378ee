/*
 * Starts a program whose standard output runs into a pipe and which sits in a job that ends it
 * when the job's handle closes. The constructor sets up pipe and job first, ReadLine drains the
 * pipe, and WaitForExit serves both the tests and the destructor. A failed start leaves m_process
 * null.
 */
#include "tests/support/child_process.h"

#include "tests/support/wait.h"

namespace test {

ChildProcess::ChildProcess(std::wstring commandLine) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    CreatePipe(&m_output, &startup.hStdOutput, &inherited, 0);
    // The attributes make both ends inheritable; the child should get only the writing one.
    SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);

    // A test that fails by ending its own process takes the child with it, which would otherwise hold the test's
    // output open, and keep its windows on the desktop of the tests that come after.
    m_job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    PROCESS_INFORMATION info{};
    // Suspended, so that the child is in the job before it runs any code.
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS | CREATE_SUSPENDED,
                       nullptr, nullptr, &startup, &info)) {
        m_process = info.hProcess;
        AssignProcessToJobObject(m_job, m_process);
        ResumeThread(info.hThread);
        CloseHandle(info.hThread);
    }
    // The child has its own copy. With this one open, ReadFile would never report the end of the
    // output.
    CloseHandle(startup.hStdOutput);
}

ChildProcess::~ChildProcess() {
    if (m_process) {
        TerminateProcess(m_process, EXIT_FAILURE);
        WaitForExit();
        CloseHandle(m_process);
    }
    CloseHandle(m_job);
    CloseHandle(m_output);
}

std::string ChildProcess::ReadLine() {
    std::string line;
    char byte;
    // Reading single bytes leaves everything after the newline in the pipe for the next call.
    for (DWORD read = 0; ReadFile(m_output, &byte, 1, &read, nullptr) && read == 1 && byte != '\n';) {
        if (byte != '\r') {
            line += byte;
        }
    }
    return line;
}

std::optional<DWORD> ChildProcess::WaitForExit() {
    DWORD code = 0;
    if (WaitForSingleObject(m_process, static_cast<DWORD>(kDeadline.count())) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(m_process, &code)) {
        return std::nullopt;
    }
    return code;
}

}  // namespace test
