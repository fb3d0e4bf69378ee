#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "capture/win32/handles.h"
#include "tests/support/test_window.h"

namespace test {

// What the service does with one request.
enum class Answer {
    Picture,      // with the free text and the sequence number
    BarePicture,  // with the two required fields only, and in a mapping of another name, in kOtherRemoteColors
    Decline,
    Black,
    WrongSequence,
    MissingMapping,
    SmallMapping,
    ReservedMapping,  // large enough, but with no memory behind it
    OneField,
    Nonsense,
    HugeLength,
    Silence,
    DieHoldingLock,
    HoldLockForEver,
};

inline constexpr Quarters kRemoteColors{kYellow, kBlue, kGreen, kRed};
inline constexpr Quarters kOtherRemoteColors{kGreen, kGrey, kRed, kBlue};

// The memory through which a test directs the service's process.
struct RemoteServiceControl {
    static constexpr wchar_t kName[] = L"RuvoTestRemoteServiceControl";
    static constexpr int kMaxSteps = 16;

    Answer script[kMaxSteps];  // the last one repeats
    char requests[kMaxSteps][32];
    std::atomic<int> requestCount;
};

// The remote-capture service in a process of its own, serving when the constructor returns. Every screen capture on the
// machine finds it, so its tests need the desktop to themselves.
class RemoteService {
public:
    // One answer for each request in turn; the last one repeats.
    explicit RemoteService(const std::vector<Answer>& script);

    int requestCount() const { return control().requestCount; }
    // The text of one of the first requests, counted from 0.
    std::string request(int index) const { return control().requests[index]; }

private:
    RemoteServiceControl& control() const { return *static_cast<RemoteServiceControl*>(m_view.get()); }

    win32::UniqueHandle m_section;
    win32::UniqueView m_view;
    std::optional<ChildProcess> m_process;
};

}  // namespace test
