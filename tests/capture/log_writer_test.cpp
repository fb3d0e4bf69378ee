#include "capture/control/log_writer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>

#include "capture/control/capture_log.h"
#include "capture/control/screen_capture_impl.h"
#include "tests/support/wait.h"
#include "xplatform/common/task.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

constexpr char kHeader[] = "*** SDK Version: ";

class LogWriter : public testing::Test {
protected:
    void SetUp() override { fs::remove_all(kFolder); }
    void TearDown() override {
        Close();
        fs::remove_all(kFolder);
        RuvoLog::SetLevel(RUVOLOG_DEBUG);
    }

    // Closes the file once all that was logged is in it.
    void Close() {
        Drain();
        RuvoLog::PostClose();
        Drain();
    }

    void Drain() {
        const auto done = std::make_shared<RuvoTaskCompletion>();
        impl->GetQueueRunner()->PostTask([] {}, impl->GetLoggerTask(), 0, done);
        ASSERT_TRUE(test::WaitUntil([&] { return done->IsDone(); }));
    }

    static std::string Path(int number, const std::string& folder = kFolder) {
        return folder + ("\\ruvoscreencaplog" + std::to_string(number)) + ".txt";
    }

    static std::vector<std::string> Lines(int number, const std::string& folder = kFolder) {
        std::ifstream file(Path(number, folder), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(RuvoLog::Scramble(line));
        }
        return lines;
    }

    static void Fill(int number) { Make(number, RuvoLog::kFileSizeLimit, 0); }

    // A file of the size, last written the seconds before the first file that a test made; so files of the same age
    // have the same time of last write, as two do on a file system that keeps coarse times.
    static void Make(int number, uint64_t size, int age) {
        fs::create_directories(kFolder);
        std::ofstream(Path(number)).close();
        fs::resize_file(Path(number), size);
        const HANDLE file =
            CreateFileA(Path(number).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        static const uint64_t now = [] {
            FILETIME time;
            GetSystemTimeAsFileTime(&time);
            return uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
        }();
        constexpr uint64_t kTicksPerSecond = 10'000'000;
        const uint64_t then = now - age * kTicksPerSecond;
        const FILETIME written{static_cast<DWORD>(then), static_cast<DWORD>(then >> 32)};
        EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
        CloseHandle(file);
    }

    // Lines of 60 bytes, into files that hold two.
    static void InitSmall() {
        fs::create_directories(kFolder);
        RuvoLog::SetLevel(RUVOLOG_ERROR);
        RuvoLog::Init(Path(1), Path(2), Path(3), 2 * 61);
    }
    static std::string Line(char letter) { return std::string(60, letter); }
    static void Write(std::string_view letters) {
        for (char letter : letters) {
            RuvoLog::Sink(RUVOLOG_ERROR, "", 0, Line(letter).c_str(), 0);
        }
    }

    // Ways in which other programs hold a file: each lets it be neither deleted nor cut short.
    using Hold = std::shared_ptr<void>;
    static Hold HoldUnwritable(int number) {
        const HANDLE file =
            CreateFileA(Path(number).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
        return file == INVALID_HANDLE_VALUE ? nullptr : Hold(file, CloseHandle);
    }
    // The file must not be empty.
    static Hold Map(int number) {
        const HANDLE file = CreateFileA(Path(number).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        void* const view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        if (!view) {
            return nullptr;
        }
        return Hold(view, [=](void* mapped) {
            UnmapViewOfFile(mapped);
            CloseHandle(mapping);
            CloseHandle(file);
        });
    }

    static constexpr char kFolder[] = "log_writer_test\\logs";
    const std::shared_ptr<RuvoScreenCaptureImpl> impl = RuvoScreenCaptureImpl::GetInstance();
};

TEST_F(LogWriter, WritesScrambledLinesUpToTheLevelIntoANewFolder) {
    ASSERT_TRUE(impl->SetLogLevel(RUVOLOG_WARNING, (std::string(kFolder) + "/").c_str()));
    EXPECT_FALSE(impl->SetLogLevel(RUVOLOG_DEBUG, "") || impl->SetLogLevel(RUVOLOG_DEBUG, nullptr));
    EXPECT_FALSE(impl->SetLogLevel(RUVOLOG_DEBUG, std::string(490, 'x').c_str()));
    LOG_NOTICE("Test", "dropped");
    LOG_WARNING("Test", "kept %d", 1);
    Close();
    EXPECT_THAT(Lines(1), ElementsAre(testing::HasSubstr(kHeader), EndsWith("]: kept 1")));

    std::ifstream file(Path(1));
    EXPECT_THAT(std::string(std::istreambuf_iterator<char>(file), {}), testing::Not(testing::HasSubstr("kept")));
}

TEST_F(LogWriter, GoesOnInTheFileWrittenLastOrBeginsTheOneAfterItAnew) {
    constexpr uint64_t kFull = RuvoLog::kFileSizeLimit;
    constexpr uint64_t kAlmostFull = kFull - 20'000;  // with room for the lines of a set-up
    struct File {
        uint64_t size;
        int age;  // 0 for none
    };
    const struct {
        std::array<File, 3> files;
        int current;
        uint64_t kept;  // of the current file's bytes
    } cases[] = {
        {{{{kAlmostFull, 20}, {420'000, 10}, {0, 0}}}, 2, 420'000},
        // Written in the same tick of the clock: the one after the other in rotation order is the newer.
        {{{{kAlmostFull, 10}, {420'000, 10}, {0, 0}}}, 2, 420'000},
        {{{{420'000, 10}, {0, 0}, {kAlmostFull, 10}}}, 1, 420'000},
        {{{{kFull, 30}, {kAlmostFull, 20}, {kAlmostFull, 10}}}, 3, kAlmostFull},
        {{{{kFull, 20}, {0, 0}, {kFull, 10}}}, 1, 0},
        {{{{kFull, 30}, {kFull, 10}, {kFull, 20}}}, 3, 0},
        {{{{0, 0}, {0, 0}, {0, 0}}}, 1, 0},
    };
    for (const auto& [files, current, kept] : cases) {
        SCOPED_TRACE(testing::Message() << "current " << current);
        fs::remove_all(kFolder);
        fs::create_directories(kFolder);
        for (int number = 1; number <= 3; ++number) {
            if (files[number - 1].age != 0) {
                Make(number, files[number - 1].size, files[number - 1].age);
            }
        }
        ASSERT_TRUE(impl->SetLogLevel(RUVOLOG_NOTICE, kFolder));
        Close();
        for (int number = 1; number <= 3; ++number) {
            const File& file = files[number - 1];
            if (number == current) {
                // Kept, with a few lines more.
                EXPECT_GT(fs::file_size(Path(number)), kept);
                EXPECT_LT(fs::file_size(Path(number)), kept + 10'000);
                EXPECT_TRUE(std::ranges::any_of(
                    Lines(number),
                    [](const std::string& line) { return line.ends_with("os version info, major:10, minor:0"); }))
                    << "file " << number;
            } else if (file.age != 0) {
                EXPECT_EQ(fs::file_size(Path(number)), file.size) << "file " << number;
            } else {
                EXPECT_FALSE(fs::exists(Path(number))) << "file " << number;
            }
        }
    }
}

// Lines of 10000 bytes: a new file holds 524 before the next one goes to the next file, and a file that a rotation
// began one more, since the line that began it is not counted.
TEST_F(LogWriter, ASecondSetUpOfTheSameFolderChangesNothingButTheLevel) {
    constexpr size_t kLinesPerFile = 524;
    constexpr size_t kMore = 76;
    constexpr size_t kRest = kLinesPerFile + 1 - kMore;
    const auto write = [](char letter, size_t count) {
        const std::string line(9999, letter);
        for (size_t i = 0; i < count; ++i) {
            RuvoLog::Sink(RUVOLOG_ERROR, "", 0, line.c_str(), 0);
        }
    };
    const auto count = [](const std::vector<std::string>& lines, char letter) {
        return static_cast<size_t>(std::ranges::count(lines, std::string(9999, letter)));
    };
    ASSERT_TRUE(impl->SetLogLevel(RUVOLOG_ERROR, kFolder));
    write('a', kLinesPerFile + kMore);
    ASSERT_TRUE(impl->SetLogLevel(RUVOLOG_ERROR, (std::string(kFolder) + "\\").c_str()));
    write('b', kRest + 1);
    Close();
    EXPECT_EQ(count(Lines(1), 'a'), kLinesPerFile);
    EXPECT_EQ(count(Lines(2), 'a'), kMore);
    EXPECT_EQ(count(Lines(2), 'b'), kRest);
    EXPECT_EQ(count(Lines(3), 'b'), 1);
    for (int number = 1; number <= 3; ++number) {
        EXPECT_LE(fs::file_size(Path(number)), RuvoLog::kFileSizeLimit + 10000) << "file " << number;
    }
}

TEST_F(LogWriter, AnotherFolderTakesEffectAtOnce) {
    const std::string other = std::string(kFolder) + "\\other";
    ASSERT_TRUE(impl->SetLogLevel(RUVOLOG_WARNING, kFolder));
    LOG_WARNING("Test", "before");
    ASSERT_TRUE(impl->SetLogLevel(RUVOLOG_WARNING, other.c_str()));
    LOG_WARNING("Test", "after");
    Close();
    EXPECT_THAT(Lines(1), testing::AllOf(testing::Contains(EndsWith("before")),
                                         testing::Not(testing::Contains(EndsWith("after")))));
    EXPECT_THAT(Lines(1, other), testing::ElementsAre(EndsWith("after")));
}

TEST_F(LogWriter, RotatesThroughThreeFiles) {
    InitSmall();
    Write("abcdefghi");
    Close();
    EXPECT_THAT(Lines(2), ElementsAre(StartsWith(kHeader), Line('c'), Line('d'), Line('e')));
    EXPECT_THAT(Lines(3), ElementsAre(StartsWith(kHeader), Line('f'), Line('g'), Line('h')));
    EXPECT_THAT(Lines(1), ElementsAre(StartsWith(kHeader), Line('i')));

    RuvoLog::PostRemoveLogAfterUpload();
    Close();
    EXPECT_THAT(Lines(1), ElementsAre(StartsWith(kHeader)));
    EXPECT_FALSE(fs::exists(Path(2)) || fs::exists(Path(3)));
}

TEST_F(LogWriter, StaysInTheFirstFileWhenTheNextCannotBeOpened) {
    fs::create_directories(Path(2) + "\\in the way");
    InitSmall();
    Write("abc");
    Close();
    EXPECT_THAT(Lines(1), ElementsAre(Line('a'), Line('b'), "*** open log file error:" + Path(2), Line('c')));
}

// Another process of the host that logs into the same folder holds its file as the C runtime opens files, without
// letting it be deleted; other programs hold them in other ways.
TEST_F(LogWriter, NoFileGrowsPastTheLimitByMoreThanALineHoweverTheNextIsHeld) {
    const auto heldByTheRuntime = [] { return Hold(std::fopen(Path(2).c_str(), "ab"), std::fclose); };
    const std::string earlier(99, 'z');
    const struct {
        const char* how;
        std::function<Hold()> hold;
        bool keepsEarlierLine = false;
    } cases[] = {
        {"by the C runtime", heldByTheRuntime},
        // A file that is mapped into memory cannot be cut short, only appended to.
        {"mapped into memory",
         [&] {
             std::ofstream(Path(2), std::ios::binary) << earlier << '\n';
             return Map(2);
         },
         true},
        {"without write sharing", [] { return HoldUnwritable(2); }},
    };
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCD";
    for (const auto& [how, hold, keepsEarlierLine] : cases) {
        SCOPED_TRACE(how);
        fs::remove_all(kFolder);
        fs::create_directories(kFolder);
        {
            const Hold held = hold();
            ASSERT_NE(held.get(), nullptr);
            InitSmall();
            Write(kLetters);
            Close();
        }
        bool lastLineKept = false;
        for (int number = 1; number <= 3; ++number) {
            // Header and error lines aside.
            size_t logged = 0;
            for (const std::string& line : Lines(number)) {
                logged += line.starts_with("*** ") ? 0 : line.size() + 1;
                lastLineKept |= line == Line(kLetters[sizeof kLetters - 2]);
            }
            EXPECT_LE(logged, 3 * 61) << "file " << number;
        }
        EXPECT_TRUE(lastLineKept);
        EXPECT_EQ(!Lines(2).empty() && Lines(2).front() == RuvoLog::Scramble(earlier), keepsEarlierLine);
    }
}

TEST_F(LogWriter, RemovingTheLogsEmptiesAFileThatAnotherProgramHolds) {
    InitSmall();
    Write("ab");
    Close();
    {
        const auto held = Hold(std::fopen(Path(1).c_str(), "ab"), std::fclose);
        ASSERT_NE(held.get(), nullptr);
        RuvoLog::PostRemoveLogAfterUpload();
        Write("c");
        Close();
    }
    EXPECT_THAT(Lines(1), ElementsAre(StartsWith(kHeader), Line('c')));
}

// The first file full and mapped, the others held without write sharing.
TEST_F(LogWriter, WhenNoFileHasRoomLinesAreDroppedUntilOneHasAgain) {
    fs::create_directories(kFolder);
    std::ofstream(Path(1), std::ios::binary) << std::string(199, 'z') << '\n';
    const Hold first = Map(1);
    Hold others[] = {HoldUnwritable(2), HoldUnwritable(3)};
    ASSERT_TRUE(first && others[0] && others[1]);
    InitSmall();
    Write("ab");
    Drain();
    EXPECT_EQ(fs::file_size(Path(1)), 200u);
    EXPECT_EQ(fs::file_size(Path(2)) + fs::file_size(Path(3)), 0u);

    std::ranges::fill(others, nullptr);
    EXPECT_TRUE(test::WaitUntil([&] {
        Write("c");
        Drain();
        return fs::file_size(Path(2)) > 0;
    }));
    Close();
    EXPECT_THAT(Lines(2), ElementsAre(StartsWith(kHeader), Line('c')));
}

TEST_F(LogWriter, UninitWaitsOnlyBrieflyForALoggerThatIsStuck) {
    ASSERT_TRUE(impl->SetLogLevel(RUVOLOG_NOTICE, kFolder));
    std::atomic<bool> stuck = true;
    impl->GetQueueRunner()->PostTask([&] { EXPECT_TRUE(test::WaitUntil([&] { return !stuck.load(); })); },
                                     impl->GetLoggerTask());
    auto uninit = std::async(std::launch::async, [&] { impl->UnInit(); });
    EXPECT_EQ(uninit.wait_for(test::kDeadline), std::future_status::ready);
    stuck = false;
    uninit.get();
    Close();
    EXPECT_THAT(Lines(1), testing::Contains(EndsWith("]: UnInit, end!")));
}

TEST(Scramble, UndoesItselfAndKeepsLinesApart) {
    for (int byte = 1; byte <= UINT8_MAX; ++byte) {
        const std::string text(3, static_cast<char>(byte));
        std::string scrambled = text;
        RuvoLog::ScrambleInPlace(scrambled.data());
        EXPECT_EQ(RuvoLog::Scramble(scrambled), text);
        EXPECT_EQ(scrambled.find('\0'), text.npos);
        EXPECT_EQ(scrambled.find('\n'), text.find('\n'));
    }
}

std::string g_debugOutput;

// Without a debugger OutputDebugString raises one of two exceptions and swallows it.
LONG CALLBACK CatchDebugOutput(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode == DBG_PRINTEXCEPTION_C) {
        g_debugOutput = reinterpret_cast<const char*>(exception->ExceptionRecord->ExceptionInformation[1]);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

std::string DebugOutputOf(const char* format, ...) {
    void* handler = AddVectoredExceptionHandler(TRUE, CatchDebugOutput);
    va_list arguments;
    va_start(arguments, format);
    RuvoLog::DebugOutputSink(format, arguments);
    va_end(arguments);
    RemoveVectoredExceptionHandler(handler);
    return g_debugOutput;
}

TEST(DebugOutputSink, DatesAndCutsItsLine) {
    EXPECT_THAT(DebugOutputOf("%d frames", 7), EndsWith("][ruvo] 7 frames\n"));
    constexpr size_t kPrefix = sizeof "[2000-01-01 00:00:00][ruvo] " - 1;
    const std::string cutInsideACharacter = std::string(kRuvoLogMaxText - kPrefix - 1, 'x') + "\xC3\xA9";
    EXPECT_THAT(DebugOutputOf("%s", cutInsideACharacter.c_str()), EndsWith("xx...\n"));
}

}  // namespace
