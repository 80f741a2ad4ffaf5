#include "Managed/TalvoEngine/Playable.h"

namespace TalvoEngine::Experimental::Director
{
Playable::Playable()
{
    m_UniqueId = AOT_ICALL(int32_t (*)(), "TalvoEngine.Experimental.Director.Playable::GenerateUniqueId()")();
    AOT_ICALL(void (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::InstantiateEnginePlayable()")(this);
}

void Playable::Dispose()
{
    if (m_Ptr != nullptr)
        AOT_ICALL(void (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::ReleaseEnginePlayable()")(this);
}

bool Playable::Connect(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort)
{
    return AOT_ICALL(int32_t (*)(Playable*, Playable*, int32_t, int32_t),
                     "TalvoEngine.Experimental.Director.Playable::ConnectInternal(TalvoEngine.Experimental.Director.Playable,"
                     "TalvoEngine.Experimental.Director.Playable,int,int)")(source, target, sourceOutputPort,
                                                                            targetInputPort) != 0;
}

void Playable::Disconnect(Playable* target, int32_t inputPort)
{
    AOT_ICALL(void (*)(Playable*, int32_t), "TalvoEngine.Experimental.Director.Playable::DisconnectInternal(int)")
    (target, inputPort);
}

double Playable::get_time()
{
    return AOT_ICALL(double (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::get_time()")(this);
}

void Playable::set_time(double value)
{
    AOT_ICALL(void (*)(Playable*, double), "TalvoEngine.Experimental.Director.Playable::set_time(double)")(this, value);
}

PlayState Playable::get_state()
{
    return static_cast<PlayState>(
        AOT_ICALL(int32_t (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::get_state()")(this));
}

void Playable::set_state(PlayState value)
{
    AOT_ICALL(void (*)(Playable*, int32_t), "TalvoEngine.Experimental.Director.Playable::set_state(PlayState)")
    (this, static_cast<int32_t>(value));
}

int32_t Playable::get_inputCount()
{
    return AOT_ICALL(int32_t (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::get_inputCount()")(this);
}

int32_t Playable::get_outputCount()
{
    return AOT_ICALL(int32_t (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::get_outputCount()")(this);
}

Playable* Playable::GetInput(int32_t inputPort)
{
    return AOT_ICALL(Playable* (*)(Playable*, int32_t), "TalvoEngine.Experimental.Director.Playable::GetInput(int)")(
        this, inputPort);
}

Playable* Playable::GetOutput(int32_t outputPort)
{
    return AOT_ICALL(Playable* (*)(Playable*, int32_t), "TalvoEngine.Experimental.Director.Playable::GetOutput(int)")(
        this, outputPort);
}

aot::Array<Playable*>* Playable::GetInputs()
{
    return AOT_ICALL(aot::Array<Playable*>* (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::GetInputs()")(this);
}

aot::Array<Playable*>* Playable::GetOutputs()
{
    return AOT_ICALL(aot::Array<Playable*>* (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::GetOutputs()")(
        this);
}

void Playable::GetInputs(System::Collections::Generic::List<Playable*>* inputList)
{
    AOT_ICALL(void (*)(Playable*, System::Collections::Generic::List<Playable*>*),
              "TalvoEngine.Experimental.Director.Playable::GetInputsInternal(object)")(this, inputList);
}

void Playable::GetOutputs(System::Collections::Generic::List<Playable*>* outputList)
{
    AOT_ICALL(void (*)(Playable*, System::Collections::Generic::List<Playable*>*),
              "TalvoEngine.Experimental.Director.Playable::GetOutputsInternal(object)")(this, outputList);
}

void Playable::SetInputWeight(int32_t inputIndex, float weight)
{
    AOT_ICALL(void (*)(Playable*, int32_t, float),
              "TalvoEngine.Experimental.Director.Playable::SetInputWeightInternal(int,single)")(this, inputIndex, weight);
}

float Playable::GetInputWeight(int32_t inputIndex)
{
    return AOT_ICALL(float (*)(Playable*, int32_t),
                     "TalvoEngine.Experimental.Director.Playable::GetInputWeightInternal(int)")(this, inputIndex);
}

void Playable::ClearInputs()
{
    AOT_ICALL(void (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::ClearInputs()")(this);
}

AOT_DEFINE_ENUM(PlayState, "TalvoEngine.Experimental.Director", "PlayState", {"Paused", 0}, {"Playing", 1})
} // namespace TalvoEngine::Experimental::Director

AOT_DEFINE_CLASS(TalvoEngine::Experimental::Director::FrameData, "TalvoEngine.Experimental.Director", "FrameData")
{
    AOT_FIELD(m_UpdateId).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Time).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_LastTime).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_TimeScale).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_updateId);
    AOT_METHOD(get_time);
    AOT_METHOD(get_lastTime);
    AOT_METHOD(get_deltaTime);
    AOT_METHOD(get_timeScale);
}

AOT_DEFINE_CLASS(TalvoEngine::Experimental::Director::Playable, "TalvoEngine.Experimental.Director", "Playable")
{
    d.Interface<System::IDisposable>();
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_UniqueId).Flags(aot::kFieldPrivate);
    AOT_CONSTRUCTOR();
    AOT_METHOD(Dispose);
    AOT_METHOD_SIG(Connect, bool (*)(Self*, Self*));
    AOT_METHOD_SIG(Connect, bool (*)(Self*, Self*, int32_t, int32_t));
    AOT_METHOD(Disconnect);
    AOT_METHOD(GetUniqueID);
    AOT_METHOD(get_time);
    AOT_METHOD(set_time);
    AOT_METHOD(get_state);
    AOT_METHOD(set_state);
    AOT_METHOD(get_inputCount);
    AOT_METHOD(get_outputCount);
    AOT_METHOD(GetInput);
    AOT_METHOD(GetOutput);
    AOT_METHOD_SIG(GetInputs, aot::Array<Self*>* (Self::*)());
    AOT_METHOD_SIG(GetOutputs, aot::Array<Self*>* (Self::*)());
    AOT_METHOD_SIG(GetInputs, void (Self::*)(System::Collections::Generic::List<Self*>*));
    AOT_METHOD_SIG(GetOutputs, void (Self::*)(System::Collections::Generic::List<Self*>*));
    AOT_METHOD(SetInputWeight);
    AOT_METHOD(GetInputWeight);
    AOT_METHOD(ClearInputs);
    AOT_METHOD(PrepareFrame).Virtual();
    AOT_METHOD(ProcessFrame).Virtual();
    AOT_METHOD(OnSetTime).Virtual();
    AOT_METHOD(OnSetPlayState).Virtual();
}
