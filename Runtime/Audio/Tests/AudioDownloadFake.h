/*
 * Holds a whole payload from the start and lets the caller decide how much of it counts as
 * received. Arrive sets the received count and the progress together under the mutex that
 * LockPartialData and UnlockPartialData expose, so a reader holding that lock sees the two agree.
 * Completion follows from the progress alone, not from the byte count.
 */
#pragma once

// A download held in memory whose bytes arrive when the test (or fuzz entry) says so.
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Network/Web/WWW.h"

namespace audio_download_test
{
class MemoryDownload final : public WWW
{
public:
    MemoryDownload(std::string url, std::vector<uint8_t> bytes)
        : WWW(0, 0, 0, 0), m_Url(std::move(url)), m_Bytes(std::move(bytes))
    {
    }
    // Bytes that have arrived, and the progress the download reports (1 when complete).
    void Arrive(size_t count, float progress)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Clamped to the payload: Arrive(50) on 10 bytes leaves 10 received.
        m_Arrived = count < m_Bytes.size() ? count : m_Bytes.size();
        m_Progress = progress;
    }
    const uint8_t* GetData() override { return m_Bytes.data(); }
    const uint8_t* GetPartialData() override { return m_Bytes.data(); }
    size_t GetSize() override { return m_Bytes.size(); }
    size_t GetPartialSize() override { return m_Arrived; }
    double GetETA() override { return 0.0; }
    void LockPartialData() override
    {
        // The mutex stays held until UnlockPartialData and is not recursive, so the same thread
        // must not call Arrive in between.
        m_Lock.lock();
        ++m_Locks;
    }
    void UnlockPartialData() override { m_Lock.unlock(); }
    void Cancel() override {}
    float GetProgress() override { return m_Progress; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetUrl() override { return m_Url.c_str(); }
    bool IsDownloadComplete() override { return m_Progress >= 1.0f; }
    void BlockUntilDone() override {}
    int32_t GetType() override { return 1; }
    bool IsTransferDone() override { return m_Progress >= 1.0f; }

    int m_Locks = 0;

private:
    std::string m_Url;
    std::vector<uint8_t> m_Bytes;
    size_t m_Arrived = 0;
    float m_Progress = 0.0f;
    std::mutex m_Lock;
};
} // namespace audio_download_test
