#pragma once

// The download of this player: a WWW whose request runs over the shell's connection through
// a WebRequestTransport, collecting the body in memory and sending post data from its own
// copy. The queue thread feeds the buffer (and with it the archive stream and the time
// estimate); the main thread answers the queries.

#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/WebRequest.h"

class iPhoneWWW;

class iPhoneWWWUploadHandler : public UploadHandlerRaw
{
public:
    iPhoneWWWUploadHandler(iPhoneWWW& owner, const void* body, uint64_t length);
    void OnBytesSent(uint64_t totalBytesSent) override;

private:
    iPhoneWWW& m_Owner;
};

class iPhoneWWWDownloadBuffer : public DownloadHandlerBuffer
{
public:
    iPhoneWWWDownloadBuffer(iPhoneWWW& owner, bool keepBody)
        : DownloadHandlerBuffer(GetWebBodyLimit(), keepBody), m_Owner(owner)
    {
    }

    uint32_t ReceiveData(const uint8_t* bytes, uint32_t length) override;
    void OnContentLength(uint64_t length) override;
    void OnCompleteContent() override;
    uint64_t GetExpectedLength() const override { return m_ExpectedLength.load(std::memory_order_acquire); }

private:
    iPhoneWWW& m_Owner;
    std::atomic<uint64_t> m_ExpectedLength{0};
};

class iPhoneWWW : public WWW
{
public:
    // keepBody false: the answer is read and dropped (WWW::CreateDiscardingAnswer).
    iPhoneWWW(const char* url, const void* postData, size_t postLength, const WWWHeaders& headers, int32_t cached,
              uint64_t versionHashLow, uint64_t versionHashHigh, uint32_t crc, bool keepBody = true);

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override;
    size_t GetSize() override;
    size_t GetPartialSize() override;
    double GetETA() override;
    // The buffer's lock: the bytes do not move while it is held.
    void LockPartialData() override { m_Download->Lock(); }
    void UnlockPartialData() override { m_Download->Unlock(); }
    void Cancel() override;
    float GetProgress() override;
    float GetUploadProgress() override;
    const char* GetError() override;
    const char* GetUrl() override { return m_Url.c_str(); }
    std::string GetResponseHeaders() override;
    bool IsDownloadComplete() override { return m_Download->IsDone(); }
    void BlockUntilDone() override;
    int32_t GetType() override { return 1; }
    bool IsTransferDone() override;

    int64_t GetStatusCode() const { return m_Status.GetStatusCode(); }
    uint64_t GetExpectedLength() const { return m_Download->GetExpectedLength(); }
    // How many queries ran before the first response byte: the wait on the shell.
    bool HasDataStarted() const { return m_DataStarted.load(std::memory_order_acquire); }

private:
    friend class iPhoneWWWUploadHandler;
    friend class iPhoneWWWDownloadBuffer;
    ~iPhoneWWW() override;
    void UpdateETA(uint64_t size, uint64_t expected);

    iPhoneWWWUploadHandler* m_Upload = nullptr;
    iPhoneWWWDownloadBuffer* m_Download = nullptr;
    WebResponse m_Response;
    std::string m_Url;
    StatusHelper m_Status;
    WebHeaderTable m_Headers;
    Mutex m_HeaderMutex;
    WebRequestTransport m_Transport;
    double m_StartTime = 0;
    std::atomic<double> m_ETA{0};
    std::atomic<double> m_UploadProgress{0};
    std::atomic<bool> m_DataStarted{false};
    // What GetError last answered (main thread).
    std::string m_ErrorCopy;
};
