#include "Runtime/Audio/AudioCustomFilter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingThreadAttach.h"

namespace
{
constexpr const char* kCustomFilterFile = "Runtime/Audio/AudioCustomFilter.cpp";
#define FILTER_CHECK(call) ReportFMODResult((call), kCustomFilterFile, __LINE__, #call)

constexpr uint32_t kScriptPCMArrayLength = 4096;
} // namespace

std::vector<AudioCustomFilter*>& GetAllAudioCustomFilters()
{
    static std::vector<AudioCustomFilter*> filters;
    return filters;
}

ScriptingArrayRef NewScriptFloatArray(uint32_t n)
{
    if (ScriptingGetCorlib() == nullptr)
        return nullptr;
    return ScriptingArrayNew(ScriptingSingleClass(), sizeof(float), static_cast<int>(n));
}

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour) : m_Behaviour(behaviour)
{
    GetAllAudioCustomFilters().push_back(this);
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
    auto& filters = GetAllAudioCustomFilters();
    filters.erase(std::remove(filters.begin(), filters.end(), this), filters.end());
}

void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr && !manager->IsAudioDisabled() && manager->GetFMODSystem() != nullptr && m_DSP == nullptr)
    {
        FMOD_DSP_DESCRIPTION dspdesc;
        std::memset(&dspdesc, 0, sizeof(dspdesc));
        dspdesc.read = &AudioCustomFilter::ReadCallback;
        dspdesc.userdata = this;
        if (FILTER_CHECK(GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)) && m_DSP != nullptr)
        {
            m_DSP->setUserData(this);
            m_DSP->setBypass(true);
        }
        else
            m_DSP = nullptr;
    }
    m_Domain = ScriptingGetDomain();
}

FMOD::DSP* AudioCustomFilter::GetDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    if (AudioSource* source = m_PlayingSource)
    {
        m_PlayingSource = nullptr;
        source->Stop(true);
    }
    FILTER_CHECK(m_DSP->release());
    m_DSP = nullptr;
}

FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer,
                                            unsigned int length, int inchannels, int outchannels)
{
    (void)outchannels;
    void* userData = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&userData) != FMOD_OK)
        return FMOD_OK;
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    MonoBehaviour* behaviour = filter != nullptr ? filter->m_Behaviour : nullptr;
    if (behaviour == nullptr || !behaviour->GetEnabled())
        return FMOD_OK;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || inchannels <= 0)
        return FMOD_OK;
    filter->m_InCallback.store(true);
    const bool attach = !IsMainThread();
    const bool attached = attach && AttachScriptingThread(filter->m_Domain) != 0;
    if (!attach || attached)
    {
        ScriptAudioBuffers& buffers = manager->GetScriptBufferCache();
        std::lock_guard<std::mutex> lock(buffers.FilterMutex());
        const uint32_t n = length * static_cast<uint32_t>(inchannels);
        ScriptingArrayRef array = buffers.GetFilterArray(n);
        ScriptingObjectRef instance = behaviour->GetInstance();
        ScriptingMethodRef method = behaviour->GetMethod(kScriptMessageOnAudioFilterRead);
        if (array != nullptr && instance != nullptr && method != nullptr)
        {
            float* data = static_cast<float*>(ScriptingArrayElementPtr(array, 0, sizeof(float)));
            std::memcpy(data, inbuffer, n * sizeof(float));
            ScriptingInvocation invocation(method);
            invocation.target = instance;
            invocation.logContextInstanceID = behaviour->GetInstanceID();
            invocation.Arguments().AddArray(array);
            invocation.Arguments().AddInt(inchannels);
            ScriptingExceptionRef exception = nullptr;
            invocation.Invoke(&exception);
            if (exception == nullptr)
                std::memcpy(outbuffer, data, n * sizeof(float));
        }
    }
    if (attached)
        DetachScriptingThread();
    filter->m_InCallback.store(false);
    return FMOD_OK;
}

void ScriptAudioBuffers::Refresh()
{
    std::lock_guard<std::mutex> filterLock(m_FilterMutex);
    std::lock_guard<std::mutex> pcmLock(m_PCMMutex);
    auto drop = [](ScriptingArrayRef& array, ScriptingGCHandle& handle, uint32_t& length) {
        if (handle != 0)
            ScriptingGCHandleFree(handle);
        array = nullptr;
        handle = 0;
        length = 0;
    };
    drop(m_PCMArray, m_PCMHandle, m_PCMLength);
    drop(m_FilterArray, m_FilterHandle, m_FilterLength);
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    unsigned int bufferLength = 0;
    int outputChannels = 0;
    manager->GetFMODSystem()->getDSPBufferSize(&bufferLength, nullptr);
    manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr);
    // The kit's DSP reads carry the output's channels: one block of them is the usual size.
    const uint32_t filterLength = bufferLength * static_cast<uint32_t>(std::max(outputChannels, 1));
    if ((m_PCMArray = NewScriptFloatArray(kScriptPCMArrayLength)) != nullptr)
    {
        m_PCMHandle = ScriptingGCHandleNew(reinterpret_cast<ScriptingObjectRef>(m_PCMArray));
        m_PCMLength = kScriptPCMArrayLength;
    }
    if ((m_FilterArray = NewScriptFloatArray(filterLength)) != nullptr)
    {
        m_FilterHandle = ScriptingGCHandleNew(reinterpret_cast<ScriptingObjectRef>(m_FilterArray));
        m_FilterLength = filterLength;
    }
}

void ScriptAudioBuffers::Release()
{
    std::lock_guard<std::mutex> filterLock(m_FilterMutex);
    std::lock_guard<std::mutex> pcmLock(m_PCMMutex);
    if (m_PCMHandle != 0)
        ScriptingGCHandleFree(m_PCMHandle);
    if (m_FilterHandle != 0)
        ScriptingGCHandleFree(m_FilterHandle);
    m_PCMArray = m_FilterArray = nullptr;
    m_PCMHandle = m_FilterHandle = 0;
    m_PCMLength = m_FilterLength = 0;
}

ScriptingArrayRef ScriptAudioBuffers::GetFilterArray(uint32_t n)
{
    return m_FilterArray != nullptr && m_FilterLength == n ? m_FilterArray : NewScriptFloatArray(n);
}

ScriptingArrayRef ScriptAudioBuffers::GetPCMArray(uint32_t n)
{
    return m_PCMArray != nullptr && m_PCMLength == n ? m_PCMArray : NewScriptFloatArray(n);
}
