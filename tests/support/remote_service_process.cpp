// The process of a RemoteService. It follows docs/formats/remote-channel.md and shares no code with the library's end
// of the channel, so that a change to the names or the layout fails a test. It runs until it is ended.
#include <algorithm>
#include <cstdio>

#include "tests/support/remote_service.h"

namespace {

using test::Answer;

struct Message {
    uint64_t length;
    char text[1024];
};

template <typename T>
T* MapSection(const wchar_t* name, size_t size = sizeof(T), DWORD flags = 0) {
    const HANDLE section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | flags, 0, static_cast<DWORD>(size), name);
    return static_cast<T*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, size));
}

class Service {
public:
    std::string Receive() const {
        WaitForSingleObject(m_requestSent, INFINITE);
        WaitForSingleObject(m_lock, INFINITE);
        std::string request(m_message->text, m_message->length);
        ReleaseMutex(m_lock);
        return request;
    }

    void Serve(const std::string& request, Answer answer) {
        int sequence = 0;
        std::sscanf(request.c_str(), "%d:%d:%d", &sequence, &m_width, &m_height);
        const auto offer = [](const std::string& mapping, int echo) {
            return "true:" + mapping + ":100%s:" + std::to_string(echo);
        };
        switch (answer) {
            case Answer::Picture:
                return Reply(offer(Draw("first", test::kRemoteColors), sequence));
            case Answer::BarePicture:
                return Reply("true:" + Draw("zweite_gr\u00F6\u00DFe", test::kOtherRemoteColors));
            case Answer::Decline:
                return Reply("false:");
            case Answer::Black:
                return Reply(offer(Draw("black", test::Solid(test::kBlack)), sequence));
            case Answer::WrongSequence:
                return Reply(offer(Draw("first", test::kRemoteColors), sequence - 1));
            case Answer::MissingMapping:
                return Reply(offer("missing", sequence));
            case Answer::SmallMapping:
                m_height /= 2;
                return Reply(offer(Draw("small", test::kRemoteColors), sequence));
            case Answer::ReservedMapping:
                MapSection<uint32_t>(L"reserved", FrameBytes(), SEC_RESERVE);
                return Reply(offer("reserved", sequence));
            case Answer::OneField:
                return Reply("false");
            case Answer::Nonsense:
                return Reply("maybe:" + Draw("first", test::kRemoteColors));
            case Answer::HugeLength:
                return Reply(std::string(sizeof Message::text, ':'), UINT64_MAX);
            case Answer::Silence:
                return;
            case Answer::DieHoldingLock:
            case Answer::HoldLockForEver:
                WaitForSingleObject(m_lock, INFINITE);
                Reply(offer(Draw("first", test::kRemoteColors), sequence));
                Sleep(answer == Answer::HoldLockForEver ? INFINITE : 0);
                ExitProcess(EXIT_FAILURE);
        }
    }

private:
    size_t FrameBytes() const { return sizeof(uint32_t) * m_width * m_height; }

    // Returns the mapping's name, which has the size in it because a mapping cannot grow.
    std::string Draw(const std::string& label, const test::Quarters& colors) {
        const std::string name = "Global\\" + label + std::to_string(FrameBytes());
        if (name != m_drawn) {
            wchar_t wideName[MAX_PATH];
            MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wideName, MAX_PATH);
            uint32_t* pixel = MapSection<uint32_t>(wideName, FrameBytes());
            for (int y = 0; y < m_height; ++y) {
                for (int x = 0; x < m_width; ++x) {
                    *pixel++ = 0xFF000000 | colors[2 * (y >= m_height / 2) + (x >= m_width / 2)];
                }
            }
        }
        return m_drawn = name;
    }

    void Reply(const std::string& text, std::optional<uint64_t> claimedLength = {}) const {
        WaitForSingleObject(m_lock, INFINITE);
        m_message->length = claimedLength.value_or(text.size());
        text.copy(m_message->text, sizeof m_message->text);
        ReleaseMutex(m_lock);
        ResetEvent(m_requestSent);
        SetEvent(m_replySent);
    }

    Message* const m_message = MapSection<Message>(L"Global\\RuvoCaptureMessgae");
    const HANDLE m_requestSent = CreateEventW(nullptr, FALSE, FALSE, L"Global\\RuvoCaptureMessgae_client_send_event");
    const HANDLE m_replySent = CreateEventW(nullptr, FALSE, FALSE, L"Global\\RuvoCaptureMessgae_service_send_event");
    const HANDLE m_lock = CreateMutexW(nullptr, FALSE, L"Global\\RuvoCaptureMessgae_mutex");
    const HANDLE m_presence = CreateEventW(nullptr, TRUE, FALSE, L"Global\\RuvoRemoteControlServiceEvent");
    int m_width = 0;
    int m_height = 0;
    std::string m_drawn;
};

}  // namespace

int main() {
    using Control = test::RemoteServiceControl;
    Control& control = *MapSection<Control>(Control::kName);
    Service service;
    std::puts("serving");
    std::fflush(stdout);
    for (;;) {
        const std::string request = service.Receive();
        const int index = control.requestCount;
        if (index < Control::kMaxSteps) {
            request.copy(control.requests[index], sizeof control.requests[index] - 1);
        }
        ++control.requestCount;
        service.Serve(request, control.script[std::min(index, Control::kMaxSteps - 1)]);
    }
}
