/*
 * Attaches a script to a game object and records what networking does to it, for a caller that
 * reads the report afterwards. The script's callbacks and remote calls write into one report
 * shared by the whole process, which is never reset here, so its counts add up over every probe.
 * Callers handle the probe as a plain object through the free functions, because its class is
 * defined only in this file. Other results, such as how view IDs and players print, go to the
 * debug log as labelled lines.
 */
#include "Classes/Tests/PlayerNetworkProbe.h"

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Network.h"

namespace player_network
{
namespace te = TalvoEngine;

namespace
{
NetworkProbeReport g_Report;
// The stream of the latest pass, held beyond it so that the next pass can try it.
te::BitStream* g_KeptStream = nullptr;

std::string Utf8Of(System::String* s)
{
    std::string out;
    for (int32_t i = 0; s != nullptr && i < s->Length(); ++i)
        out.push_back(static_cast<char>(s->Chars()[i]));
    return out;
}

// A null value is logged as "null", so a caller can hand over the result of a failed search as it
// is.
void Say(const char* label, System::String* value)
{
    te::Debug::Log(System::String::Concat(System::String::New(label), value != nullptr ? value : AOT_STRING("null")));
}
} // namespace

class NetworkProbe final : public te::MonoBehaviour
{
    AOT_CLASS(NetworkProbe, te::MonoBehaviour)
    NetworkProbe() {}

    void OnSerializeNetworkView(te::BitStream* stream, te::NetworkMessageInfo info)
    {
        (void)info;
        // The stream of an earlier pass is dead by now: using it raises.
        if (g_KeptStream != nullptr && !g_Report.keptStreamRaised)
        {
            try
            {
                // A local takes the value, so the attempt leaves the script's own state alone.
                int32_t probe = 0;
                g_KeptStream->Serialize(probe);
            }
            catch (const aot::ManagedException&)
            {
                g_Report.keptStreamRaised = true;
            }
        }
        // Kept only after the check above, which would otherwise try the stream of the current
        // pass, still in use.
        g_KeptStream = stream;
        // The same three calls serve both directions, so their order is the order of the data and
        // must be the same on both sides. When reading, they fill the fields, which is why the
        // report copies them afterwards.
        stream->Serialize(m_Count);
        stream->Serialize(m_Heat, 0.01f);
        stream->Serialize(m_Name);
        if (stream->get_isReading())
        {
            ++g_Report.reads;
            g_Report.readCount = m_Count;
            g_Report.readHeat = m_Heat;
            g_Report.readName = Utf8Of(m_Name);
        }
        else
            ++g_Report.writes;
    }

    void Ignite(int32_t strength) { g_Report.ignited = strength; }

    void Burn(aot::Array<uint8_t>* wood)
    {
        // A null array is recorded with length -1, which tells it from an empty one, recorded with
        // length 0 and the hash's starting value.
        if (wood == nullptr)
            g_Report.burned.emplace_back(-1, 0);
        else
            g_Report.burned.emplace_back(wood->Length(), HashBytes(wood->begin(), static_cast<size_t>(wood->Length())));
    }

    void OnNetworkInstantiate(te::NetworkMessageInfo info)
    {
        ++g_Report.instantiations;
        g_Report.instantiateSender = info.get_sender().index;
        Say("Instantiated by player ", info.get_sender().ToString());
        // The message names no view: the script is told so and gets null.
        te::NetworkView* view = info.get_networkView();
        te::Debug::Log(view == nullptr ? AOT_STRING("Instantiation view: none") : AOT_STRING("Instantiation view: some"));
    }

    int32_t m_Count;
    float m_Heat;
    System::String* m_Name;
};

AOT_DEFINE_CLASS(NetworkProbe, "", "NetworkProbe")
{
    AOT_FIELD(m_Count);
    AOT_FIELD(m_Heat);
    AOT_FIELD(m_Name);
    // Ignite and Burn carry the RPC attribute; the other two are messages from the engine and go
    // without it.
    AOT_METHOD(OnSerializeNetworkView);
    AOT_METHOD(Ignite).Attribute<te::RPC>();
    AOT_METHOD(Burn).Attribute<te::RPC>();
    AOT_METHOD(OnNetworkInstantiate);
}

aot::Class* NetworkProbeClass()
{
    return NetworkProbe::StaticClass();
}

System::Object* AddNetworkProbe(System::Object* gameObject)
{
    // An object that is not a GameObject gives null instead of a probe.
    te::GameObject* go = aot::As<te::GameObject*>(gameObject);
    return go != nullptr ? go->AddComponent<NetworkProbe>() : nullptr;
}

void SetNetworkProbeState(System::Object* probe, int32_t count, float heat, const char* name)
{
    NetworkProbe* script = aot::As<NetworkProbe*>(probe);
    if (script == nullptr)
        return;
    script->m_Count = count;
    script->m_Heat = heat;
    script->m_Name = System::String::New(name);
}

const NetworkProbeReport& GetNetworkProbeReport()
{
    return g_Report;
}

// 64-bit FNV-1a: each byte is XORed in before the multiplication, which wraps modulo 2^64. The
// order of the bytes therefore counts, and no bytes at all give the starting value.
uint64_t HashBytes(const uint8_t* bytes, size_t length)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

void LogNetworkAnswers(int32_t viewNumber)
{
    te::NetworkViewID id;
    id.levelPrefix = 0;
    id.viewNumber = viewNumber;
    id.viewKind = 0;
    Say("View ID: ", id.ToString());
    Say("Mine: ", id.get_isMine() ? AOT_STRING("yes") : AOT_STRING("no"));
    Say("Owner: ", id.get_owner().ToString());
    te::NetworkView* view = te::NetworkView::Find(id);
    Say("Found: ", view != nullptr ? view->get_gameObject()->get_name() : nullptr);
    te::NetworkViewID missing = id;
    // The search that should fail uses a number 1000 higher, 1005 for view 5, so the scene must
    // have no view there.
    missing.viewNumber = viewNumber + 1000;
    Say("Missing found: ", te::NetworkView::Find(missing) != nullptr ? AOT_STRING("something") : AOT_STRING("nothing"));
    Say("Unassigned player: ", te::NetworkPlayer::get_unassigned().ToString());
    Say("Scene ID: ", te::NetworkViewID{1, 5, 1}.ToString());
}
} // namespace player_network
