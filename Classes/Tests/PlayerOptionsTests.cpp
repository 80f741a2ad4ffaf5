// The options of talvo-player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/PlayerOptions.h"

namespace
{
// Takes the arguments by value: argv needs writable char pointers, and they must point at strings
// that live through the call. The engine's arguments are copied into strings before returning.
bool Parse(std::vector<std::string> args, PlayerOptions& options, std::vector<std::string>& engine, std::string& error)
{
    std::vector<char*> argv;
    // By reference, so that the pointers lead to the vector's own strings and not to a loop copy
    // that is gone after each round.
    for (std::string& a : args)
        argv.push_back(a.data());
    std::vector<char*> engineArgs;
    const bool ok = ParsePlayerOptions(static_cast<int>(argv.size()), argv.data(), options, engineArgs, &error);
    // The tests use one vector for several parses, so the last result has to go first.
    engine.clear();
    // The list for the engine ends in a null pointer, as argv does. Showing it as "<null>" lets
    // the tests check that the end is there.
    for (char* a : engineArgs)
        engine.push_back(a != nullptr ? a : "<null>");
    return ok;
}
} // namespace

TEST(PlayerOptionsTest, OurOptionsAreTakenTheRestGoesToTheEngine)
{
    PlayerOptions options;
    std::vector<std::string> engine;
    std::string error;
    ASSERT_TRUE(Parse({"talvo-player", "-batchmode", "--window", "--screen", "375x667", "--scale", "3", "--frames",
                       "12", "--system-version", "8.4", "--input", "touches.txt", "--data", "/d/Data", "-automated"},
                      options, engine, error));
    EXPECT_TRUE(options.window);
    EXPECT_EQ(375, options.screenSize.width);
    EXPECT_EQ(667, options.screenSize.height);
    EXPECT_EQ(3.0, options.scale);
    EXPECT_EQ(12, options.frames);
    EXPECT_EQ("8.4", options.systemVersion);
    EXPECT_EQ("touches.txt", options.inputScript);
    EXPECT_EQ("/d/Data", options.dataFolder);
    // The program's name stays first and the engine's switches keep their order, while our options
    // vanish together with their values, so neither "--frames" nor its "12" is left.
    EXPECT_EQ(engine, (std::vector<std::string>{"talvo-player", "-batchmode", "-automated", "<null>"}));

    PlayerOptions frames;
    ASSERT_TRUE(Parse({"talvo-player", "--png-frames", "5,1,60", "--png-folder", "/tmp/f", "--error-log", "/tmp/e.log"},
                      frames, engine, error));
    // The frame numbers stay in the order given; they are not sorted.
    EXPECT_EQ(frames.pngFrames, (std::vector<uint64_t>{5, 1, 60}));
    EXPECT_EQ(frames.pngFolder, "/tmp/f");
    EXPECT_EQ(frames.errorLog, "/tmp/e.log");
    EXPECT_FALSE(frames.metal);

    PlayerOptions metal;
    ASSERT_TRUE(Parse({"talvo-player", "--metal", "-batchmode"}, metal, engine, error));
    EXPECT_TRUE(metal.metal);
    EXPECT_EQ(engine, (std::vector<std::string>{"talvo-player", "-batchmode", "<null>"}));

    PlayerOptions defaults;
    ASSERT_TRUE(Parse({"talvo-player"}, defaults, engine, error));
    EXPECT_TRUE(defaults.pngFrames.empty());
    EXPECT_TRUE(defaults.errorLog.empty());
    EXPECT_FALSE(defaults.window);
    // -1 stands for not given, since 0 is a count that --frames accepts.
    EXPECT_EQ(-1, defaults.frames);
    EXPECT_EQ("direct", defaults.gfxThreading);
    EXPECT_FALSE(defaults.scaleGiven || defaults.touch || defaults.help);
    // Looks back at the first parse: the default scale and a scale asked for are told apart by
    // this flag.
    EXPECT_TRUE(options.scaleGiven) << "--scale was given";

    // The desktop's options are ours, -h among them (no engine switch has that name).
    for (const char* help : {"--help", "-h"})
    {
        PlayerOptions desk;
        ASSERT_TRUE(Parse({"talvo-player", "--window", "--touch", help}, desk, engine, error)) << help;
        EXPECT_TRUE(desk.touch && desk.help);
        EXPECT_EQ(engine, (std::vector<std::string>{"talvo-player", "<null>"}));
    }

    for (const char* choice : {"direct", "client", "threaded"})
    {
        PlayerOptions threading;
        ASSERT_TRUE(Parse({"talvo-player", "--gfx-threading", choice}, threading, engine, error)) << choice;
        EXPECT_EQ(choice, threading.gfxThreading);
    }
}

TEST(PlayerOptionsTest, MalformedValuesAreRefusedWithTheReason)
{
    // The full message is compared, with the refused text quoted in it. "9x" and "3," show that a
    // value has to be valid to its end, and "0x10" is a width of 0 by a height of 10, not a
    // hexadecimal number.
    const struct
    {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"p", "--frames"}, "--frames needs a value"},
        {{"p", "--frames", "-3"}, "--frames takes a count of 0 or more, not '-3'"},
        {{"p", "--frames", "9x"}, "--frames takes a count of 0 or more, not '9x'"},
        {{"p", "--screen", "320"}, "--screen takes WIDTHxHEIGHT in points (1 to 16384), not '320'"},
        {{"p", "--screen", "0x10"}, "--screen takes WIDTHxHEIGHT in points (1 to 16384), not '0x10'"},
        {{"p", "--screen", "nanx10"}, "--screen takes WIDTHxHEIGHT in points (1 to 16384), not 'nanx10'"},
        {{"p", "--scale", "0"}, "--scale takes a number above 0 and at most 8, not '0'"},
        {{"p", "--scale", "inf"}, "--scale takes a number above 0 and at most 8, not 'inf'"},
        {{"p", "--png-frames", "0"}, "--png-frames takes frame numbers from 1 separated by commas, not '0'"},
        {{"p", "--png-frames", "3,"}, "--png-frames takes frame numbers from 1 separated by commas, not '3,'"},
        {{"p", "--png-frames", "3,,4"}, "--png-frames takes frame numbers from 1 separated by commas, not '3,,4'"},
        {{"p", "--png-frames", ""}, "--png-frames takes frame numbers from 1 separated by commas, not ''"},
        {{"p", "--png-folder"}, "--png-folder needs a value"},
        {{"p", "--error-log"}, "--error-log needs a value"},
        {{"p", "--gfx-threading"}, "--gfx-threading needs a value"},
        // The engine reads switches with one dash: two are a typing error, not the engine's.
        {{"p", "--frame", "10"}, "unknown option --frame"},
        {{"p", "--fullscreen"}, "unknown option --fullscreen"},
        {{"p", "--batchmode"}, "unknown option --batchmode (the engine's switch is -batchmode, with one dash)"},
        {{"p", "--NO-EXTENSIONS"}, "unknown option --NO-EXTENSIONS (the engine's switch is -no-extensions, with one dash)"},
    };
    for (const auto& c : cases)
    {
        PlayerOptions options;
        std::vector<std::string> engine;
        std::string error;
        EXPECT_FALSE(Parse(c.args, options, engine, error));
        EXPECT_EQ(c.error, error);
    }
}

TEST(PlayerOptionsTest, OnlyTheThreeDeviceCreationChoicesAreTaken)
{
    for (const char* choice : {"direct", "client", "threaded"})
    {
        std::string error;
        EXPECT_TRUE(CheckGfxThreadingChoice(choice, &error)) << choice;
    }
    // The match is exact: another case, an empty text, a shortened word and a trailing space are
    // all refused.
    for (const char* choice : {"Client", "", "thread", "direct "})
    {
        std::string error;
        EXPECT_FALSE(CheckGfxThreadingChoice(choice, &error)) << choice;
        EXPECT_EQ(std::string("--gfx-threading takes direct, client or threaded, not '") + choice + "'", error);
    }
}

TEST(PlayerOptionsTest, TheShellServicesOptionsAndTheirMalformedValues)
{
    PlayerOptions options;
    std::vector<std::string> engine;
    std::string error;
    ASSERT_TRUE(Parse({"talvo-player", "--plugin", "/p/a.so", "--plugin", "b.so", "--capture", "30:shot.png:2",
                       "--capture", "5:/tmp/a:b.png", "--capture", "7:c.png:-3", "--movie", "file:///m/intro.mp4:2:3",
                       "--camera", "front:1280x720:24"},
                      options, engine, error))
        << error;
    // An option given more than once adds to its list, in the order of the command line.
    EXPECT_EQ(options.plugins, (std::vector<std::string>{"/p/a.so", "b.so"}));
    // Asserted, because the lines below index into the list.
    ASSERT_EQ(options.captures.size(), 3u);
    EXPECT_EQ(options.captures[0].frame, 30u);
    EXPECT_EQ(options.captures[0].file, "shot.png");
    EXPECT_EQ(options.captures[0].factor, 2);
    // A colon in the name stays in it; a factor below 1 is 1.
    EXPECT_EQ(options.captures[1].file, "/tmp/a:b.png");
    // The text after the last colon, "b.png", is not a number, so it belongs to the name and the
    // factor keeps its default of 1.
    EXPECT_EQ(options.captures[1].factor, 1);
    EXPECT_EQ(options.captures[2].factor, 1);
    // The two trailing numbers are taken as control and scaling, and the colon of "file:" stays in
    // the name.
    EXPECT_EQ(options.movie.file, "file:///m/intro.mp4");
    EXPECT_EQ(options.movie.control, 2);
    EXPECT_EQ(options.movie.scaling, 3);
    EXPECT_TRUE(options.cameraRequested);
    EXPECT_EQ(options.camera.device, "front");
    EXPECT_EQ(options.camera.width, 1280);
    EXPECT_EQ(options.camera.height, 720);
    EXPECT_FLOAT_EQ(options.camera.fps, 24.0f);

    PlayerOptions plain;
    ASSERT_TRUE(Parse({"talvo-player", "--movie", "intro.mp4", "--camera", "back"}, plain, engine, error));
    EXPECT_EQ(plain.movie.file, "intro.mp4");
    EXPECT_EQ(plain.movie.control, 0);
    EXPECT_EQ(plain.movie.scaling, 1);
    EXPECT_EQ(plain.camera.width, 640);

    // Each entry is cut at its equals sign and passed as two arguments: "--movie=a.mp4:4" becomes
    // "--movie" and "a.mp4:4". "--camera=" thus tests an empty value, not a missing one.
    for (const char* bad : {"--capture=0:a.png", "--capture=x:a.png", "--capture=4:", "--capture=4", "--movie=a.mp4:4",
                            "--movie=a.mp4:1:9", "--movie=:1", "--camera=", "--camera=front:12", "--camera=front:1x1:fast"})
    {
        const std::string text = bad;
        const size_t equals = text.find('=');
        PlayerOptions refused;
        EXPECT_FALSE(Parse({"talvo-player", text.substr(0, equals), text.substr(equals + 1)}, refused, engine, error))
            << bad;
        // Checks that the message names the option, and leaves its wording open.
        EXPECT_NE(error.find(text.substr(0, equals)), std::string::npos) << error;
    }
}

TEST(PlayerOptionsTest, TheRunsClockSeedAndWorkersAndTheirMalformedValues)
{
    std::vector<std::string> engine;
    std::string error;
    PlayerOptions options;
    // 4294967295 is the largest unsigned 32-bit value, the top of the seed's range. A worker count
    // of 0 is a valid choice, which is why the default below is -1.
    ASSERT_TRUE(Parse({"talvo-player", "--fixed-fps", "30", "--seed", "4294967295", "--job-workers", "0"}, options,
                      engine, error));
    EXPECT_EQ(30, options.fixedFps);
    EXPECT_TRUE(options.seedGiven);
    EXPECT_EQ(4294967295u, options.seed);
    EXPECT_EQ(0, options.jobWorkers);
    EXPECT_EQ(1.0 / 30.0, PlayerClockStep(options));

    PlayerOptions defaults;
    ASSERT_TRUE(Parse({"talvo-player"}, defaults, engine, error));
    EXPECT_FALSE(defaults.seedGiven);
    EXPECT_EQ(-1, defaults.jobWorkers);

    // Which clock a run keeps: frames meant to be compared step it, a person's run does not.
    const struct
    {
        std::vector<std::string> args;
        // Seconds the clock advances per frame, where 0 means it is not stepped. An explicit
        // --fixed-fps sets the step; otherwise --frames or --png-frames gives 1/60, with or
        // without a window, unless --real-time turns it off.
        double step;
    } clocks[] = {
        {{"p"}, 0.0},
        {{"p", "--window"}, 0.0},
        {{"p", "--frames", "10"}, 1.0 / 60.0},
        {{"p", "--png-frames", "3"}, 1.0 / 60.0},
        {{"p", "--window", "--frames", "10"}, 1.0 / 60.0},
        {{"p", "--frames", "10", "--real-time"}, 0.0},
        {{"p", "--png-frames", "3", "--fixed-fps", "1000"}, 1.0 / 1000.0},
        {{"p", "--fixed-fps", "1"}, 1.0},
        // The seed alone changes no clock.
        {{"p", "--seed", "7"}, 0.0},
    };
    for (const auto& c : clocks)
    {
        PlayerOptions run;
        ASSERT_TRUE(Parse(c.args, run, engine, error)) << error;
        // Exact comparison works because both sides are the same division of the same numbers.
        EXPECT_EQ(c.step, PlayerClockStep(run)) << c.args.size();
    }

    // The limits are tested from just outside: 0 and 1001 for the rate, 65 for the workers. The
    // seeds are ones that careless conversion would let in: in 32 bits -1 would turn into
    // 4294967295 and 4294967296 into 0, and the 23-digit number does not fit 64 bits either. The
    // last case has two valid options that contradict each other.
    const struct
    {
        std::vector<std::string> args;
        const char* error;
    } refused[] = {
        {{"p", "--fixed-fps"}, "--fixed-fps needs a value"},
        {{"p", "--fixed-fps", "0"}, "--fixed-fps takes a whole number of frames a second from 1 to 1000, not '0'"},
        {{"p", "--fixed-fps", "-60"}, "--fixed-fps takes a whole number of frames a second from 1 to 1000, not '-60'"},
        {{"p", "--fixed-fps", "1001"}, "--fixed-fps takes a whole number of frames a second from 1 to 1000, not '1001'"},
        {{"p", "--fixed-fps", "sixty"}, "--fixed-fps takes a whole number of frames a second from 1 to 1000, not 'sixty'"},
        {{"p", "--fixed-fps", "29.97"}, "--fixed-fps takes a whole number of frames a second from 1 to 1000, not '29.97'"},
        {{"p", "--fixed-fps", " 60"}, "--fixed-fps takes a whole number of frames a second from 1 to 1000, not ' 60'"},
        {{"p", "--seed", "-1"}, "--seed takes a whole number from 0 to 4294967295, not '-1'"},
        {{"p", "--seed", "4294967296"}, "--seed takes a whole number from 0 to 4294967295, not '4294967296'"},
        {{"p", "--seed", "99999999999999999999999"},
         "--seed takes a whole number from 0 to 4294967295, not '99999999999999999999999'"},
        {{"p", "--seed", "0x10"}, "--seed takes a whole number from 0 to 4294967295, not '0x10'"},
        {{"p", "--seed", ""}, "--seed takes a whole number from 0 to 4294967295, not ''"},
        {{"p", "--job-workers", "-1"}, "--job-workers takes a count of worker threads from 0 to 64, not '-1'"},
        {{"p", "--job-workers", "65"}, "--job-workers takes a count of worker threads from 0 to 64, not '65'"},
        {{"p", "--job-workers", "many"}, "--job-workers takes a count of worker threads from 0 to 64, not 'many'"},
        {{"p", "--real-time", "--fixed-fps", "60"}, "--real-time and --fixed-fps choose different clocks; give one of them"},
    };
    for (const auto& c : refused)
    {
        PlayerOptions run;
        EXPECT_FALSE(Parse(c.args, run, engine, error)) << c.error;
        EXPECT_EQ(c.error, error);
    }
}
