#pragma once

#include <string>
#include <vector>

#include "capture/control/capture_config.h"
#include "capture/methods/memory_communication.h"

// Asks a service in another process for the picture of a screen; see docs/formats/remote-channel.md. Nothing that the
// service sends is trusted, and no wait for it is without bound. For the capture thread.
class RuvoCaptureRemote {
public:
    bool CanUse(const RuvoCaptureConfig& config) const {
        return config.captureType == RuvoCaptureType::Screen && m_usable;
    }

    // Fills the configuration's width x height BGRA pixels, or fails and leaves them untouched.
    bool GetFrame(uint8_t* data, const RuvoCaptureConfig& config);

    // Gives a service that was once connected another chance at the next capture.
    void Uninit();

private:
    bool Init();
    bool SendRequest(const RuvoCaptureConfig& config);
    // The reply's fields when it offers a frame for the last request; otherwise none.
    std::vector<std::string> ReceiveOffer();
    void CountFailure();
    void LogNowAndThen(const std::string& text);
    // Also fails for a picture that is all black.
    bool ReadFrame(uint8_t* data, const std::wstring& sectionName, size_t size);
    bool OpenFrameMapping(const std::wstring& sectionName, size_t size);

    bool m_connected = false;
    bool m_usable = true;
    MemoryCommunication m_channel{MemoryCommunication::Role::Client};
    KernelObject::FileMappingObject m_frameSection;
    KernelObject::EventObject m_serviceEvent;
    uint32_t m_failures = 0;  // in a row
    uint32_t m_sequence = 0;
    uint32_t m_unloggedReplies = 0;
};
