// Every start of the player logs no error but the known ones (KnownStartupErrors.h): the
// game's data built by talvo-databuilder, talvo-player started over it headless for 60
// frames on a tablet and on a phone (each opens its own game scene), the run's errors
// collected by the player's own error log (--error-log). And the error log itself: a
// script's error reaches it with its text, on the player's start-up path over data written
// in code, and a log that cannot be written stops the program before it starts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Classes/PlayerErrorLog.h"
#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Graphics/Tests/ShaderTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Tests/Player/KnownStartupErrors.h"
#include "Tests/Player/PlayerProcess.h"
#include "Tests/Player/PlayerSession.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace startup_noise_test
{
namespace fs = std::filesystem;

using player_process::ReadWhole;
using player_process::RunCommand;
using player_process::RunResult;
using player_frames::Lines;

// What is wrong with a run's error log: a line that is not known, and a known line that
// the run no longer logs (its issue landed: the entry goes too). Empty when all is well.
template <typename KnownList>
std::vector<std::string> NoiseProblemsAgainst(const KnownList& knownErrors, const std::vector<std::string>& lines)
{
    std::set<std::string> known;
    for (const KnownStartupError& entry : knownErrors)
        known.insert(entry.line);
    std::vector<std::string> problems;
    std::set<std::string> seen;
    for (const std::string& line : lines)
    {
        seen.insert(line);
        if (known.count(line) == 0)
            problems.push_back("new error at start: " + line);
    }
    for (const KnownStartupError& entry : knownErrors)
    {
        if (seen.count(entry.line) == 0)
            problems.push_back(std::string("no longer logged, remove it from KnownStartupErrors.h: ") + entry.line +
                               " (" + entry.issue + ")");
    }
    return problems;
}

std::vector<std::string> NoiseProblems(const std::vector<std::string>& lines)
{
    return NoiseProblemsAgainst(kKnownStartupErrors, lines);
}

class StartupNoise : public player_frames::GameDataSuite<StartupNoise>
{
public:
    static constexpr const char* kFolderName = "startup-noise";
    static constexpr const char* kBuilder = TALVO_DATABUILDER_EXECUTABLE;

protected:
    static void SetUpTestSuite()
    {
        GameDataSuite::SetUpTestSuite();
        fs::create_directories(Root() / "home");
    }

    // The player on a device of the model for 60 frames, its errors in errorLog.
    static RunResult Player(const std::string& model, const fs::path& errorLog)
    {
        const std::string command = player_process::OwnHome(Root() / "home") + " TALVO_DEVICE_MODEL=" + model +
                                    " TALVO_DATA_PATH='" + Data().string() + "' '" +
                                    TALVO_PLAYER_EXECUTABLE "' --headless " + player_process::kTestSeed + " --frames 60 --error-log '" + errorLog.string() + "'";
        return RunCommand(command, Root() / "player.log");
    }

    static void StartsWithoutNewErrors(const std::string& model)
    {
        ASSERT_EQ(0, Built().status) << Built().output << Built().log;
        const fs::path errorLog = Root() / (model + "-errors.log");
        const RunResult run = Player(model, errorLog);
        ASSERT_EQ(0, run.status) << run.output << run.log;
        ASSERT_TRUE(fs::exists(errorLog));
        for (const std::string& problem : NoiseProblems(Lines(ReadWhole(errorLog))))
            ADD_FAILURE() << model << ": " << problem;
    }
};

// "Workshop": the game scene of a tablet.
TEST_F(StartupNoise, TheTabletsGameSceneStartsWithoutNewErrors)
{
    StartsWithoutNewErrors("iPad5,3");
}

// "WorkshopPhone": the game scene of a phone.
TEST_F(StartupNoise, ThePhonesGameSceneStartsWithoutNewErrors)
{
    StartsWithoutNewErrors("iPhone7,2");
}

// A log that cannot be written is refused before anything starts, as a bad option is.
TEST_F(StartupNoise, AnErrorLogThatCannotBeWrittenStopsTheProgram)
{
    const fs::path unwritable = Root() / "no-such-folder" / "errors.log";
    const RunResult run = Player("iPad5,3", unwritable);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.output);
    EXPECT_EQ("talvo-player: cannot write the error log '" + unwritable.string() + "': No such file or directory\n",
              run.log);
}

TEST_F(StartupNoise, AKnownLineThatIsNoLongerLoggedFailsAsANewOneDoes)
{
    // A known list of its own: the real one may be empty.
    const KnownStartupError known[] = {{"Unable to find type [TalvoEngine.dll]TalvoEngine.Lathe", "a lathe issue"},
                                       {"Unable to find type [TalvoEngine.dll]TalvoEngine.Kiln", "a kiln issue"}};
    std::vector<std::string> lines;
    for (const KnownStartupError& entry : known)
        lines.push_back(entry.line);
    EXPECT_TRUE(NoiseProblemsAgainst(known, lines).empty());
    lines.push_back("Unable to find type [TalvoEngine.dll]TalvoEngine.Brand");
    EXPECT_EQ(std::vector<std::string>{"new error at start: Unable to find type [TalvoEngine.dll]TalvoEngine.Brand"},
              NoiseProblemsAgainst(known, lines));
    lines.pop_back();
    const std::string gone = lines.front();
    lines.erase(lines.begin());
    const std::vector<std::string> problems = NoiseProblemsAgainst(known, lines);
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ(0u, problems[0].find("no longer logged, remove it from KnownStartupErrors.h: " + gone)) << problems[0];
}

// A script of the test's own assembly that logs one error, on two lines, when it wakes.
constexpr const char* kProbeAssembly = "StartupNoiseProbe.dll";
constexpr const char* kProbeText = "The workbench caught fire\nand the probe says so";
constexpr const char* kProbeLine = "The workbench caught fire\\nand the probe says so";

class ErrorLogProbe final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(ErrorLogProbe, TalvoEngine::MonoBehaviour)
    ErrorLogProbe() {}
    void Awake() { TalvoEngine::Debug::LogError(System::String::New(kProbeText)); }
};
} // namespace startup_noise_test

AOT_DEFINE_CLASS(startup_noise_test::ErrorLogProbe, "", "ErrorLogProbe")
{
    AOT_METHOD(Awake).Flags(aot::kMethodPrivate);
}

namespace startup_noise_test
{
void RegisterProbeImage()
{
    aot::RegisterImage(kProbeAssembly, {&ErrorLogProbe::StaticClass});
}

constexpr int64_t kProbeScript = 2;
constexpr int64_t kProbeObject = 3;
constexpr int64_t kProbeTransform = 4;
constexpr int64_t kProbeBehaviour = 5;

// The second scene ("Forest"): one game object with a transform and the probe.
void WriteProbeScene(SerializedFileWriter& scene)
{
    using shader_test::StoredBytes;
    MonoScript* script =
        static_cast<MonoScript*>(CreateObjectOfClass(MonoScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    script->SetClassIdentity(kProbeAssembly, "", "ErrorLogProbe");
    if (!scene.AddObject(kProbeScript, *script))
        _exit(20);
    const int16_t scriptType = scene.AddScriptType(0, kProbeScript);

    StoredBytes owner;
    owner.U32(2);
    owner.U32(Transform::kClassID).U32(0).I64(kProbeTransform);
    owner.U32(MonoBehaviour::kClassID).U32(0).I64(kProbeBehaviour);
    owner.U32(0).Str("Probe");
    owner.bytes.insert(owner.bytes.end(), {0, 0, 1});
    scene.AddObjectData(kProbeObject, GameObject::kClassID, GameObject::kClassID, -1, owner.bytes.data(), owner.bytes.size());

    StoredBytes transform;
    transform.U32(0).I64(kProbeObject);
    for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f})
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        transform.U32(bits);
    }
    transform.U32(0).U32(0).I64(0);
    scene.AddObjectData(kProbeTransform, Transform::kClassID, Transform::kClassID, -1, transform.bytes.data(),
                        transform.bytes.size());

    StoredBytes behaviour;
    behaviour.U32(0).I64(kProbeObject);
    behaviour.bytes.push_back(1);
    behaviour.Align().U32(0).I64(kProbeScript).Str("");
    scene.AddObjectData(kProbeBehaviour, MonoBehaviour::kClassID, MonoBehaviour::kClassID, scriptType,
                        behaviour.bytes.data(), behaviour.bytes.size());
}

bool LoadProbeScene()
{
    LoadSceneInfo info;
    if (!GetSceneLoadInfo("Forest", -1, info))
        return false;
    LoadSceneOperation* load = GetRuntimeSceneManager().LoadSceneAsync(info.scenePath.c_str(), info.dataPath.c_str(),
                                                                       info.sharedAssetsPath.c_str(), info.buildIndex,
                                                                       LoadSceneOperation::kModeSingle, false, nullptr);
    if (load == nullptr)
        return false;
    // The loading thread reads the scene while frames run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!load->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        if (!RunPlayerFrame())
            break;
        std::this_thread::yield();
    }
    const bool done = load->IsDone();
    load->Release();
    return done;
}

// Over data written in code, a script's error arrives in the log as one line with its text.
TEST_F(StartupNoise, AScriptsErrorReachesTheErrorLogWithItsText)
{
    const fs::path root = fs::temp_directory_path() / ("talvo-error-log-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.assembly = kProbeAssembly;
    extras.secondScene = &WriteProbeScene;
    ASSERT_EQ(0, RunInChild([&] {
        RegisterProbeImage();
        WritePlayerData(data, (root / "forest.bundle").string(), extras);
    }));

    const fs::path errorLog = root / "errors.log";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        RegisterProbeImage();
        setenv("HOME", root.c_str(), 1);
        std::string error;
        if (!OpenPlayerErrorLog(errorLog.c_str(), &error))
            _exit(90);
        const char* arguments[] = {"talvo-player"};
        StartPlayerProgram(1, arguments, data.c_str());
        const bool loaded = LoadProbeScene();
        for (int frame = 0; frame < 3; ++frame)
            RunPlayerFrame();
        StopPlayerProgram();
        ClosePlayerErrorLog();
        std::fflush(nullptr);
        _exit(loaded ? 0 : 91);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));

    size_t probeLines = 0;
    for (const std::string& line : Lines(ReadWhole(errorLog)))
        probeLines += line == kProbeLine ? 1 : 0;
    EXPECT_EQ(1u, probeLines) << ReadWhole(errorLog);
    fs::remove_all(root);
}
} // namespace startup_noise_test
