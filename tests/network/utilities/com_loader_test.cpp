#include "network/utilities/com_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/network/utilities/com_server.h"

namespace {

constexpr wchar_t kServer[] = L"com_server.dll";

TEST(ComLoader, CreatesAnObjectFromADllBesideTheProgramAndKeepsNoFactory) {
    // First it is loaded, then it is found.
    for (int round = 0; round < 2; ++round) {
        IPersist* object = nullptr;
        ASSERT_EQ(CreateComInstanceFromDll(kServer, kTestClass, IID_PPV_ARGS(&object)), S_OK);
        CLSID id{};
        object->GetClassID(&id);
        EXPECT_EQ(id, kTestClass);
        object->Release();
    }
    const FARPROC canUnload = GetProcAddress(GetModuleHandleW(kServer), "DllCanUnloadNow");
    EXPECT_EQ(reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void*>(canUnload))(), S_OK);
}

// The path of a file in the program's folder, or in a folder below it.
std::wstring BesideTheProgram(const wchar_t* name) {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring path = program;
    return path.replace(path.rfind(L'\\') + 1, std::wstring::npos, name);
}

// The module whose code an object runs.
HMODULE ModuleOf(IUnknown* object) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       *reinterpret_cast<const wchar_t* const*>(object), &module);
    return module;
}

TEST(ComLoader, PrefersAModuleThatIsLoadedAlreadyToTheFileBesideTheProgram) {
    const HMODULE loaded = LoadLibraryW(BesideTheProgram(L"apart\\com_twin.dll").c_str());
    ASSERT_NE(loaded, nullptr);
    IPersist* object = nullptr;
    ASSERT_EQ(CreateComInstanceFromDll(L"com_twin.dll", kTestClass, IID_PPV_ARGS(&object)), S_OK);
    EXPECT_EQ(ModuleOf(object), loaded);
    object->Release();
    EXPECT_EQ(GetModuleHandleW(BesideTheProgram(L"com_twin.dll").c_str()), nullptr) << "the decoy was loaded";
}

TEST(ComLoader, ReportsWhatIsMissing) {
    void* object = &object;
    const std::wstring tooLong(300, L'a');
    for (const wchar_t* dll :
         {L"missing.dll", L"kernel32.dll", tooLong.c_str(), static_cast<const wchar_t*>(nullptr)}) {
        EXPECT_EQ(CreateComInstanceFromDll(dll, kTestClass, __uuidof(IPersist), &object), E_FAIL);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(CreateComInstanceFromDll(kServer, CLSID{}, __uuidof(IPersist), &object), E_FAIL);
    EXPECT_EQ(CreateComInstanceFromDll(kServer, kTestClass, __uuidof(IStream), &object), E_NOINTERFACE);
    EXPECT_EQ(CreateComInstanceFromDll(kServer, kTestClass, __uuidof(IPersist), nullptr), E_INVALIDARG);
}

TEST(ComLoader, DoesNotSearchBeyondTheProgramsFolder) {
    constexpr wchar_t kSystemServer[] = L"quartz.dll";
    void* object = nullptr;
    EXPECT_EQ(CreateComInstanceFromDll(kSystemServer, CLSID{}, __uuidof(IUnknown), &object), E_FAIL);
    EXPECT_EQ(GetModuleHandleW(kSystemServer), nullptr);
}

}  // namespace
