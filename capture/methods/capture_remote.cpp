#include "capture/methods/capture_remote.h"

#include <cstdlib>
#include <cstring>

#include "capture/control/capture_log.h"
#include "capture/control/geometry.h"
#include "capture/control/utility.h"

namespace {

constexpr char kTag[] = "RuvoCaptureRemote";
constexpr char kGetFrame[] = "GetFrame";

// The service relies on these names as they are spelt.
constexpr wchar_t kServiceEventName[] = L"Global\\RuvoRemoteControlServiceEvent";
constexpr wchar_t kChannelName[] = L"Global\\RuvoCaptureMessgae";
constexpr uint32_t kChannelCapacity = 1024;

constexpr DWORD kReplyTimeoutMs = 1000;
constexpr uint32_t kFailuresTolerated = 5;
constexpr uint32_t kRepliesBetweenLogs = 600;

// The fields of a reply. The first two are required.
enum Field : size_t { kVerdict, kSectionName, kText, kSequence };

}  // namespace

bool RuvoCaptureRemote::Init() {
    if (m_connected) {
        return true;
    }
    if (!m_serviceEvent.Open(kServiceEventName)) {
        LOG_WARNING(kTag, "ServiceAgent not started!, GetLastError:%d", LastError());
        m_usable = false;
        return false;
    }
    LOG_NOTICE(kTag, "ServiceAgent already started");
    m_usable = m_connected = m_channel.Connect(kChannelName, kChannelCapacity);
    if (!m_connected) {
        LOG_ERROR(kTag, "%s, memoryCommunication Connect faild! GetLastError:%d", __func__, LastError());
    }
    return m_connected;
}

void RuvoCaptureRemote::Uninit() {
    if (m_connected) {
        m_usable = true;
        m_connected = false;
    }
}

bool RuvoCaptureRemote::GetFrame(uint8_t* data, const RuvoCaptureConfig& config) {
    if (!Init() || !SendRequest(config)) {
        return false;
    }
    const std::vector<std::string> offer = ReceiveOffer();
    return !offer.empty() && ReadFrame(data, Utility::Utf8ToWString(offer[kSectionName].c_str()),
                                       SurfaceBytes(config.width, config.height));
}

bool RuvoCaptureRemote::SendRequest(const RuvoCaptureConfig& config) {
    const std::string request = std::to_string(static_cast<int32_t>(++m_sequence)) + ':' +
                                std::to_string(config.width) + ':' + std::to_string(config.height);
    const DWORD code = m_channel.SendMessage(request.data(), request.size());
    if (code != WAIT_OBJECT_0) {
        LOG_ERROR(kTag, "%s, SendMessage faild!, dwResult:%d, GetLastError:%d", kGetFrame, static_cast<int>(code),
                  LastError());
    }
    // A lock that is never released stalls every tick, just as silence does.
    if (code == WAIT_TIMEOUT) {
        CountFailure();
    }
    return code == WAIT_OBJECT_0;
}

std::vector<std::string> RuvoCaptureRemote::ReceiveOffer() {
    std::string reply;
    const DWORD code = m_channel.RecvMessage(reply, kReplyTimeoutMs);
    std::vector<std::string> fields = Utility::SplitString(reply, ":");

    const bool complete = code == WAIT_OBJECT_0 && fields.size() > kSectionName;
    const bool offered = complete && fields[kVerdict] == "true";
    if (offered || (complete && fields[kVerdict] == "false")) {
        m_failures = 0;
    } else {
        LOG_ERROR(kTag, "%s, RecvMessage faild!, message:%s, dwResult:%d, GetLastError:%d", kGetFrame, reply.c_str(),
                  static_cast<int>(code), LastError());
        CountFailure();
    }
    if (offered && fields.size() > kText) {
        LogNowAndThen(fields[kText]);
    }
    if (fields.size() > kSequence) {
        const auto echoed = static_cast<uint32_t>(std::strtoll(fields[kSequence].c_str(), nullptr, 10));
        if (echoed != m_sequence) {
            LOG_ERROR(kTag, "%s, seq not match, s1:%d, s2:%d", kGetFrame, echoed, m_sequence);
            return {};
        }
    }
    return offered ? fields : std::vector<std::string>{};
}

void RuvoCaptureRemote::CountFailure() {
    if (++m_failures > kFailuresTolerated) {
        LOG_ERROR(kTag, "%s, No longer use remote capture method", kGetFrame);
        m_usable = false;
    }
}

void RuvoCaptureRemote::LogNowAndThen(const std::string& text) {
    if (m_unloggedReplies > kRepliesBetweenLogs) {
        LOG_NOTICE(kTag, "%s, RecvMessage! message:%s", kGetFrame, text.c_str());
        m_unloggedReplies = 0;
    }
    ++m_unloggedReplies;
}

bool RuvoCaptureRemote::ReadFrame(uint8_t* data, const std::wstring& sectionName, size_t size) {
    if (!OpenFrameMapping(sectionName, size) || !Utility::HasNonBlackPixel(m_frameSection.GetBuffer(), size)) {
        return false;
    }
    std::memcpy(data, m_frameSection.GetBuffer(), size);
    return true;
}

bool RuvoCaptureRemote::OpenFrameMapping(const std::wstring& sectionName, size_t size) {
    const bool held =
        m_frameSection.GetHandle() && m_frameSection.GetName() == sectionName && m_frameSection.GetSize() >= size;
    return held || m_frameSection.Open(sectionName, size);
}
