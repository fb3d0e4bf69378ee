/*
 * Checks the two ends of a named shared-memory channel against each other, then the capture method
 * that fetches its pictures over such a channel. Tests of the first fixture hold a client and a
 * service with the same name and capacity, send from one end and read from the other with a
 * timeout of zero, so a message that did not arrive shows at once as WAIT_TIMEOUT. Tests of the
 * second ask for frames while a scripted service gives its answers. Both start from marker values,
 * which show that a failed call wrote nothing.
 */
#include <gmock/gmock.h>

#include <aclapi.h>

#include <algorithm>
#include <thread>

#include "capture/methods/capture_remote.h"
#include "tests/support/remote_service.h"

namespace test {
namespace {

using enum Answer;

class Channel : public testing::Test {
protected:
    static constexpr wchar_t kName[] = L"RuvoChannelTest";
    static constexpr wchar_t kLockName[] = L"RuvoChannelTest_mutex";
    static constexpr uint32_t kCapacity = 1024;

    void SetUp() override { ASSERT_TRUE(client.Connect(kName, kCapacity) && service.Connect(kName, kCapacity)); }

    static DWORD Send(MemoryCommunication& from, const std::string& text) {
        return from.SendMessage(text.data(), text.size());
    }

    MemoryCommunication client{MemoryCommunication::Role::Client};
    MemoryCommunication service{MemoryCommunication::Role::Service};
    std::string received = "untouched";
};

TEST_F(Channel, CarriesMessagesBothWaysCutToItsCapacity) {
    for (const std::string& text : {std::string("a\0b", 3), std::string(2000, 'x'), std::string()}) {
        for (auto [from, to] : {std::pair(&client, &service), std::pair(&service, &client)}) {
            EXPECT_EQ(Send(*from, text), WAIT_OBJECT_0);
            EXPECT_EQ(to->RecvMessage(received, 0), WAIT_OBJECT_0);
            EXPECT_EQ(received, text.substr(0, kCapacity));
        }
        // The client connects again while the service stays connected, so the next text also
        // checks that both still share the same objects.
        ASSERT_TRUE(client.Connect(kName, kCapacity));
    }
}

TEST_F(Channel, ANewRequestDropsTheReplyThatWasNeverRead) {
    // This message lies unread when the client sends. The send has to discard it, or the client
    // would take the old reply for the answer to its new request.
    Send(service, "late reply");
    Send(client, "request");
    EXPECT_EQ(client.RecvMessage(received, 0), DWORD{WAIT_TIMEOUT});
    EXPECT_EQ(received, "untouched");
}

TEST_F(Channel, AnAbandonedLockFailsOneCallAndIsThenFreeAgain) {
    KernelObject::MutexObject lock;
    ASSERT_TRUE(lock.Open(kLockName));
    // A thread that ends while it owns a mutex abandons it. The join makes sure that this has
    // happened before the client sends.
    std::thread([&] { WaitForSingleObject(lock.GetHandle(), INFINITE); }).join();
    EXPECT_EQ(Send(client, "lost"), WAIT_ABANDONED);
    EXPECT_EQ(service.RecvMessage(received, 0), DWORD{WAIT_TIMEOUT});
    // A mutex lets its owner in again, so a send from this thread would succeed even if the failed
    // call had kept the lock. Only another thread shows that it was released.
    std::thread([&] { EXPECT_EQ(Send(service, "from another thread"), WAIT_OBJECT_0); }).join();
}

TEST_F(Channel, WithoutItsSectionItReportsFailure) {
    EXPECT_FALSE(client.Connect(nullptr, kCapacity));
    ASSERT_FALSE(client.Connect(kName, 1024 * kCapacity));
    EXPECT_EQ(Send(client, "request"), WAIT_FAILED);
    EXPECT_EQ(service.RecvMessage(received, 0), DWORD{WAIT_TIMEOUT});
    Send(service, "reply");
    EXPECT_EQ(client.RecvMessage(received, 0), WAIT_FAILED);
    EXPECT_EQ(received, "untouched");
}

TEST_F(Channel, ItsObjectsAreOpenToEveryAccount) {
    KernelObject::FileMappingObject section;
    KernelObject::EventObject event;
    KernelObject::MutexObject lock;
    ASSERT_TRUE(section.Open(kName, kCapacity) && event.Open(L"RuvoChannelTest_client_send_event") &&
                lock.Open(kLockName));
    for (HANDLE object : {section.GetHandle(), event.GetHandle(), lock.GetHandle()}) {
        ACL* dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        EXPECT_EQ(GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                  &descriptor),
                  DWORD{ERROR_SUCCESS});
        // A null DACL lets everyone in, while an empty one would let in nobody. The pointer
        // started as null, so this counts only together with the success checked above.
        EXPECT_EQ(dacl, nullptr);
        LocalFree(descriptor);
    }
}

// Windows faults at the first read of such a section.
TEST(FileMapping, ASectionThatIsOnlyReservedIsRefused) {
    constexpr wchar_t kName[] = L"RuvoReservedSection";
    constexpr DWORD kSize = 64 * 1024;
    const win32::UniqueHandle reserved(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_RESERVE, 0, kSize, kName));
    ASSERT_TRUE(reserved);
    KernelObject::FileMappingObject section;
    EXPECT_FALSE(section.Open(kName, kSize));
    EXPECT_EQ(section.GetHandle(), nullptr);
}

class RemoteMethod : public testing::Test {
protected:
    static constexpr Color kUntouched = 0x123456;

    RemoteMethod() {
        config.width = 256;
        config.height = 128;
    }

    // The colour of the last pixel that a request brings; nothing when it fails, which must leave every pixel alone.
    std::optional<Color> Request() {
        std::vector<uint32_t> pixels(config.width * config.height, kUntouched);
        if (remote.GetFrame(reinterpret_cast<uint8_t*>(pixels.data()), config)) {
            return pixels.back() & 0xFFFFFF;
        }
        EXPECT_EQ(std::ranges::count(pixels, kUntouched), std::ssize(pixels));
        return std::nullopt;
    }

    RuvoCaptureConfig config;
    RuvoCaptureRemote remote;
};

TEST_F(RemoteMethod, FollowsTheServiceFromMappingToMapping) {
    const RemoteService service({Picture, BarePicture, Picture});
    EXPECT_EQ(Request(), kRemoteColors.back());
    EXPECT_EQ(Request(), kOtherRemoteColors.back());
    config.height *= 2;
    EXPECT_EQ(Request(), kRemoteColors.back());
    EXPECT_EQ(service.request(2), "3:256:256");
}

TEST_F(RemoteMethod, OnlySixBrokenExchangesInARowSwitchItOff) {
    // Those from Decline to Black bring no picture either, but are proper replies.
    const std::vector<Answer> script{Nonsense, OneField,      HugeLength,     Nonsense,        OneField,
                                     Decline,  WrongSequence, MissingMapping, Black,           Nonsense,
                                     OneField, Silence,       Nonsense,       HoldLockForEver, HoldLockForEver};
    const RemoteService service(script);
    for (size_t step = 0; step < script.size(); ++step) {
        // Five broken exchanges, four proper replies, then six broken ones. Had the replies not
        // set the count back, step 9 would have been the sixth and this would fail at step 10. At
        // step 14 the count is five, so the method is still usable.
        ASSERT_TRUE(remote.CanUse(config)) << step;
        EXPECT_EQ(Request(), std::nullopt) << step;
    }
    EXPECT_FALSE(remote.CanUse(config));
}

TEST_F(RemoteMethod, AServiceThatWasMissingAtFirstIsNotLookedForAgain) {
    EXPECT_EQ(Request(), std::nullopt);
    // Uninit does not undo the verdict of the first request, so the method stays unusable for this
    // object.
    remote.Uninit();
    EXPECT_FALSE(remote.CanUse(config));
}

}  // namespace
}  // namespace test
