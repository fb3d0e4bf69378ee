#include <windows.h>

#include <gmock/gmock.h>

#include <cstdio>

namespace {

// Ends the program at once, and says where: the offset is what addr2line needs, added to the module's image base.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const auto* address = static_cast<const char*>(record.ExceptionAddress);
    HMODULE module = nullptr;
    char path[MAX_PATH] = "no module";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, address, &module)) {
        GetModuleFileNameA(module, path, MAX_PATH);
    }
    std::fprintf(stderr, "Crashed with exception 0x%08lX in %s at offset 0x%lX\n", record.ExceptionCode, path,
                 static_cast<unsigned long>(address - reinterpret_cast<const char*>(module)));
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    _set_error_mode(_OUT_TO_STDERR);
    SetUnhandledExceptionFilter(ReportCrash);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
