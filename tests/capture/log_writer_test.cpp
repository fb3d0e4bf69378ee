#include "capture/control/log_writer.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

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

    static std::string Path(int number) { return kFolder + ("\\ruvoscreencaplog" + std::to_string(number)) + ".txt"; }

    static std::vector<std::string> Lines(int number) {
        std::ifstream file(Path(number), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(RuvoLog::Scramble(line));
        }
        return lines;
    }

    static void Fill(int number) {
        fs::create_directories(kFolder);
        std::ofstream(Path(number)).close();
        fs::resize_file(Path(number), RuvoLog::kFileSizeLimit);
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

TEST_F(LogWriter, GoesOnInTheFirstFileWithRoomOrStartsOver) {
    Fill(1);
    Fill(3);
    impl->SetLogLevel(RUVOLOG_NOTICE, kFolder);
    Close();
    EXPECT_THAT(Lines(2), testing::Contains(EndsWith("os version info, major:10, minor:0")));
    EXPECT_EQ(fs::file_size(Path(1)), RuvoLog::kFileSizeLimit);

    Fill(2);
    impl->SetLogLevel(RUVOLOG_NOTICE, kFolder);
    Close();
    EXPECT_EQ(Lines(1).size(), 3u);
    EXPECT_FALSE(fs::exists(Path(2)) || fs::exists(Path(3)));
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
