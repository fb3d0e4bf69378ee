/*
 * Checks the built DLL from outside: the names it exports, the libraries it imports and its
 * version resource. The first two tests walk the PE tables of the image that the fixture loads,
 * each table found by its offset from the module base. The third asks the loaded module for its
 * path and reads the resource through that.
 */
#include <windows.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The tables of the built DLL, read from its loaded image.
class Binary : public testing::Test {
protected:
    template <typename Type>
    const Type* At(DWORD offset) const {
        // Directory entries and names hold offsets from the base of the loaded image, so plain
        // addition finds them.
        return reinterpret_cast<const Type*>(m_base + offset);
    }

    template <typename Table>
    const Table* Directory(int entry) const {
        const auto* headers = At<IMAGE_NT_HEADERS>(At<IMAGE_DOS_HEADER>(0)->e_lfanew);
        return At<Table>(headers->OptionalHeader.DataDirectory[entry].VirtualAddress);
    }

private:
    const char* m_base = reinterpret_cast<const char*>(LoadLibraryW(L"ruvo_screencapture.dll"));
};

TEST_F(Binary, ExportsTheApiAndNothingElse) {
    const auto* exports = Directory<IMAGE_EXPORT_DIRECTORY>(IMAGE_DIRECTORY_ENTRY_EXPORT);
    int capture = 0;
    int thumbnail = 0;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const std::string name = At<char>(At<DWORD>(exports->AddressOfNames)[i]);
        capture += name.starts_with("ruvo_screencapture_");
        thumbnail += name.starts_with("ruvo_windowthumbnail_");
    }
    EXPECT_EQ(capture, 42);
    EXPECT_EQ(thumbnail, 9);
    // A function exported by ordinal alone has no name to count but still raises this total, which
    // must be 42 + 9 = 51.
    EXPECT_EQ(exports->NumberOfFunctions, static_cast<DWORD>(capture + thumbnail));
}

TEST_F(Binary, ImportsOnlyLibrariesThatEveryWindows7Has) {
    std::vector<std::string> libraries;
    // The table carries no count; a descriptor whose Name is zero ends it.
    for (auto* import = Directory<IMAGE_IMPORT_DESCRIPTOR>(IMAGE_DIRECTORY_ENTRY_IMPORT); import->Name; ++import) {
        CharLowerA(libraries.emplace_back(At<char>(import->Name)).data());
    }
    EXPECT_THAT(libraries, testing::Contains("kernel32.dll"));
    EXPECT_THAT(libraries, testing::Each(testing::AnyOf("advapi32.dll", "dwmapi.dll", "gdi32.dll", "kernel32.dll",
                                                        "msvcrt.dll", "ntdll.dll", "ole32.dll", "shell32.dll",
                                                        "user32.dll", "version.dll", "ws2_32.dll")));
}

TEST_F(Binary, CarriesAVersionResource) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(GetModuleHandleW(L"ruvo_screencapture.dll"), path, MAX_PATH);
    // Without a version resource the size is 0, and the first ASSERT below ends the test.
    std::vector<char> resource(GetFileVersionInfoSizeW(path, nullptr));
    void* name = nullptr;
    UINT length = 0;
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(resource.size()), resource.data()));
    ASSERT_TRUE(VerQueryValueW(resource.data(), L"\\StringFileInfo\\040904B0\\ProductName", &name, &length));
    EXPECT_STREQ(static_cast<const wchar_t*>(name), L"Ruvo screen capture");
}

}  // namespace
