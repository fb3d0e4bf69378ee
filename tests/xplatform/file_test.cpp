#include "xplatform/common/file.h"

#include <windows.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/base_log.h"
#include "tests/support/wait.h"
#include "xplatform/common/strutf8.h"

namespace {

using ruvo::io::CFile;
using testing::ElementsAre;

// Every name lies in a fresh folder whose own name is not ASCII.
class Files : public testing::Test {
protected:
    Files() { std::filesystem::create_directory(m_folder); }
    ~Files() override { std::filesystem::remove_all(m_folder); }

    std::wstring Wide(const char* name) const { return (m_folder / name).native(); }
    std::string Name(const char* name) const { return ruvo::strutf8(Wide(name).c_str()).c_str(); }

    void Store(const char* name, const std::string& content) const {
        std::ofstream(m_folder / name, std::ios::binary) << content;
    }

    std::string Load(const char* name) const {
        return (std::ostringstream() << std::ifstream(m_folder / name, std::ios::binary).rdbuf()).str();
    }

    // What was logged since the last call, without the tag.
    std::vector<std::string> TakeMessages() {
        constexpr std::string_view kTag = "ruvofile: ";
        std::vector<std::string> messages = m_log->Lines();
        m_log.emplace();
        for (std::string& message : messages) {
            EXPECT_TRUE(message.starts_with(kTag)) << message;
            message.erase(0, kTag.size());
        }
        return messages;
    }

private:
    std::optional<test::BaseLog> m_log{std::in_place};
    const std::filesystem::path m_folder =
        std::filesystem::temp_directory_path() / (L"ruvo-\x4E2D\xE9-" + std::to_wstring(GetCurrentProcessId()));
};

TEST_F(Files, Utf8AndUtf16NamesReachTheSameFile) {
    Store("a", "12345");
    EXPECT_EQ(ruvofile_size(Name("a").c_str()), 5);
    EXPECT_TRUE(ruvofile_rename_ok(Name("a").c_str(), Name("b").c_str()));
    EXPECT_FALSE(ruvofile_exist(Name("a").c_str()));
    EXPECT_EQ(ruvofile_size(Name("a").c_str()), 0);
    EXPECT_EQ(ruvofile_rename(Wide("b").c_str(), Wide("c").c_str()), 0);
    EXPECT_TRUE(ruvofile_path_exist(Wide("c").c_str()));
    EXPECT_TRUE(ruvofile_remove_ok(Wide("c").c_str()));
    EXPECT_EQ(ruvofile_remove(Name("c").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Files, NullAndEmptyNamesAreReported) {
    const wchar_t* const null_name = nullptr;
    EXPECT_EQ(ruvofile_fopen("a", nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ruvofile_fopen("a", ""), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(ruvofile_rename(L"a", null_name), EINVAL);
    EXPECT_EQ(ruvofile_rename("a", ""), ENOMEM);
    EXPECT_EQ(ruvofile_remove(null_name), EINVAL);
    EXPECT_FALSE(ruvofile_create_path(null_name) || ruvofile_exist(null_name) || CFile().Open(null_name, "rb"));
    EXPECT_EQ(ruvofile_disk_space(nullptr, nullptr), 0u);
    EXPECT_THAT(
        TakeMessages(),
        ElementsAre("fopen illegal argument!", "failed to convert encoding of open-mode '' from utf8 to utf16!",
                    "rename illegal argument!", "failed to convert encoding of filename '' from utf8 to utf16!",
                    "remove illegal argument!", "illegal agurment!", "illegal agurment!", "fsinfo illegal argument!"));
}

TEST_F(Files, CreatingAPathCreatesItsParentsOnce) {
    EXPECT_TRUE(ruvofile_create_path(Wide("a/b\\c/").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(Wide("a/b/c")));
    EXPECT_FALSE(ruvofile_create_path(Name("a/b").c_str()));
    EXPECT_THAT(TakeMessages(), ElementsAre("path [" + Name("a/b") + "] is aready existed!"));

    Store("file", "");
    EXPECT_FALSE(ruvofile_create_path(Name("file/a/b").c_str()));
    EXPECT_THAT(TakeMessages(), ElementsAre("failed to create path [" + Name("file/a") + "]!"));
}

TEST_F(Files, CopyReplacesTheTargetWithEveryByte) {
    for (const size_t size : {1100000, 512000, 0}) {
        std::string content(size, '\0');
        std::ranges::generate(content, [next = 0]() mutable { return static_cast<char>(next++ % 251); });
        Store("source", content);
        EXPECT_TRUE(ruvofile_copy(Name("source").c_str(), Name("target").c_str()));
        EXPECT_TRUE(Load("target") == content) << size;
    }
}

TEST_F(Files, ARefusedCopyDestroysNothing) {
    Store("a", "kept");
    EXPECT_FALSE(ruvofile_copy(Name("missing").c_str(), Name("a").c_str()));
    EXPECT_FALSE(ruvofile_copy(Name("a").c_str(), Name("./A").c_str()));
    EXPECT_FALSE(ruvofile_copy(Name("a").c_str(), Name("missing/b").c_str()));
    EXPECT_EQ(Load("a"), "kept");
}

TEST_F(Files, CopyFailsWhenTheLastBytesCannotBeWritten) {
    // The target is a pipe that holds a byte at most, whose reader breaks it once a write waits. The runtime keeps the
    // few bytes until the flush, so that is the write that fails.
    const std::wstring name = L"\\\\.\\pipe\\ruvo-copy-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE pipe =
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 1, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::jthread reader([pipe] {
        ConnectNamedPipe(pipe, nullptr);
        DWORD waiting = 0;
        EXPECT_TRUE(test::WaitUntil(
            [&] { return PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0; }));
        CloseHandle(pipe);
    });
    Store("small", "stays in the runtime's buffer");
    EXPECT_FALSE(ruvofile_copy(Name("small").c_str(), ruvo::strutf8(name.c_str()).c_str()));
    // Lets a reader go that no copy came to.
    const HANDLE client = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (client != INVALID_HANDLE_VALUE) {
        CloseHandle(client);
    }
}

TEST_F(Files, CFileKeepsItsPositionAcrossSizeCalls) {
    CFile file;
    ASSERT_TRUE(file.Open(Wide("a").c_str(), "w+b"));
    EXPECT_EQ(file.GetPath(), std::filesystem::path(Wide("a")).generic_wstring());
    EXPECT_EQ(file.Write("0123456789", 10), 10);
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_TRUE(file.Seek(2, SEEK_SET));
    EXPECT_TRUE(file.SetSize(5));
    EXPECT_FALSE(file.SetSize(-1));
    char text[8] = {};
    EXPECT_EQ(file.Read(text, 7), 3);
    EXPECT_STREQ(text, "234");
    EXPECT_TRUE(file.SetSize(6));
    EXPECT_EQ(file.Tell(), 5);

    CFile next;
    next.Attach(file.Detach());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(next.Seek(0x100000001, SEEK_SET));
    EXPECT_EQ(next.Tell(), 0x100000001);
    EXPECT_TRUE(next.Flush() && next.Close());
    EXPECT_EQ(Load("a"), std::string("01234\0", 6));
}

TEST_F(Files, UseInTheWrongStateIsReported) {
    CFile file;
    char byte = 0;
    EXPECT_FALSE(file.Seek(0, SEEK_SET) || file.SetSize(0) || file.Flush());
    EXPECT_THAT((std::vector{file.Tell(), file.GetSize(), file.Read(&byte, 1), file.Write(&byte, 1)}),
                testing::Each(-1));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>(7, "illegal operating!"));

    const std::string name = Name("a");
    ruvofile_folder folder;
    EXPECT_FALSE(file.Open(name.c_str(), "rb") || folder.open(name.c_str(), "rb"));
    EXPECT_TRUE(file.Open(name.c_str(), "wb") && folder.open(name.c_str(), "rb"));
    EXPECT_FALSE(file.Open(name.c_str(), "rb"));
    EXPECT_STREQ(folder.get_path(), file.GetPath());
    EXPECT_THAT(TakeMessages(), ElementsAre("failed to open file[" + name + "]!",
                                            "failed to open folder [" + name + "]!", "CFile object is under used!"));
}

TEST_F(Files, KnowsTheProgramsFolderAndTheVolumesSize) {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    EXPECT_EQ(ruvo::strutf16(ruvofile_module_path()).c_str(),
              std::filesystem::path(program).parent_path().generic_wstring() + L"/");

    uint64_t total = 0;
    EXPECT_THAT(ruvofile_disk_space(Name("").c_str(), &total), testing::Gt(0u));
    EXPECT_NEAR(total, std::filesystem::space(Wide("")).capacity, 1 << 20);
    EXPECT_EQ(ruvofile_disk_space(Name("missing/").c_str(), &total), 0u);
}

}  // namespace
