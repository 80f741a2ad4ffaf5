/*
 * Feeds script text to InputScript::Parse and checks what comes out: typed events carrying their
 * frame and line, or the exact text of a refusal. One test reads well-formed lines of many kinds,
 * one walks a table of malformed scripts, and one parses 3000 random mutations of a valid script.
 * Parse either succeeds and fills Events, or fails, sets the error and leaves the script empty;
 * the tests hold it to one or the other. No host or run loop takes part.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Platform/UIKit/InputScript.h"

using namespace uikit;

TEST(InputScript, ReadsEveryKindOfLine)
{
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("# a comment\n"
                             "\n"
                             "0 touch began 4 1.5 -2 type=indirect azimuth=0.25\r\n"
                             "0 text \"say \\\"hi\\\"\\n\"\n"
                             "1 delete\n"
                             "1 orientation 3\n"
                             "2 accelerometer 0 -1 0.5e-1\n"
                             "2 location 59.3 18.1 10 5 3\n"
                             "3 touch cancelled 4 0 0\n"
                             "3 app memory-warning\n",
                             &error))
        << error;
    const auto& events = script.Events();
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].touch.finger, 4);
    EXPECT_EQ(events[0].touch.type, kTouchTypeIndirect);
    EXPECT_EQ(events[0].touch.location.y, -2);
    EXPECT_EQ(events[0].touch.azimuth, 0.25);
    // The script's own escapes are undone by now: backslash-quote has become a quote and
    // backslash-n a line feed.
    EXPECT_EQ(events[1].text, "say \"hi\"\n");
    EXPECT_EQ(events[3].orientation, 3);
    EXPECT_EQ(events[4].sensor.kind, SensorEvent::kAccelerometer);
    EXPECT_EQ(events[4].sensor.values[2], 0.05);
    EXPECT_EQ(events[5].sensor.count, 5);
    EXPECT_EQ(events[6].touch.phase, kTouchPhaseCancelled);
    EXPECT_EQ(events[7].app, ScriptEvent::kMemoryWarning);
    EXPECT_EQ(events[7].line, 10);
    EXPECT_EQ(script.LastFrame(), 3);
    EXPECT_FALSE(script.HasMouse());

    // Mouse lines: a button by its key name at a point, moves, wheel turns.
    ASSERT_TRUE(script.Parse("0 mouse move 10 20.5\n1 mouse down 1 3 4\n2 mouse wheel -1 2.5\n3 mouse up 1 5 6\n", &error))
        << error;
    // Four events and not twelve: a second Parse on the same object replaces what the first one
    // read.
    ASSERT_EQ(script.Events().size(), 4u);
    const DesktopInputEvent& move = script.Events()[0].mouse;
    EXPECT_EQ(move.kind, DesktopInputEvent::kMove);
    EXPECT_EQ(move.y, 20.5);
    const DesktopInputEvent& down = script.Events()[1].mouse;
    EXPECT_EQ(down.kind, DesktopInputEvent::kKey);
    // The button number ends up in a key name, so the line "mouse down 1 3 4" arrives as the key
    // "mouse 1", pressed, at x 3 and y 4.
    EXPECT_EQ(down.name, "mouse 1");
    EXPECT_TRUE(down.pressed);
    EXPECT_EQ(down.x, 3);
    EXPECT_EQ(script.Events()[2].mouse.kind, DesktopInputEvent::kWheel);
    EXPECT_EQ(script.Events()[2].mouse.x, -1);
    EXPECT_FALSE(script.Events()[3].mouse.pressed);
    EXPECT_TRUE(script.HasMouse());
}

TEST(InputScript, RefusesAMalformedLineWithItsNumber)
{
    // Rows hold the whole message with its line number, so rewording one in the parser means
    // changing its row. Rules behind them: frames may repeat but not go back (5 then 4 is
    // refused), a finger or button must be down before it moves or is released, and positions must
    // be finite, so nan, inf and 1e999, which overflows a double, are refused.
    struct Case
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 touch began 1 0 0\nx touch moved 1 0 0\n", "input script line 2: expected a frame number, found 'x'"},
        {"5 delete\n4 delete\n", "input script line 2: frame 4 comes before frame 5"},
        {"0 touch moved 1 0 0\n", "input script line 1: finger 1 is not down"},
        {"0 touch began 1 0 0\n0 touch began 1 0 0\n", "input script line 2: finger 1 is already down"},
        {"0 touch began 1 nan 0\n", "input script line 1: touch position must be two numbers"},
        {"0 touch began 1 1e999 0\n", "input script line 1: touch position must be two numbers"},
        {"0 touch began 10000 0 0\n", "input script line 1: finger must be a whole number from 0 to 9999"},
        {"0 touch began 1 0 0 force=x\n", "input script line 1: 'force' needs a number"},
        {"0 touch began 1 0 0 speed=1\n", "input script line 1: unknown touch key 'speed'"},
        {"0 touch began 1 0\n", "input script line 1: touch needs a phase, a finger, x and y"},
        {"0 text hello\n", "input script line 1: text needs one quoted text"},
        {"0 text \"open\n", "input script line 1: malformed quoted text"},
        {"0 text \"bad \\t\"\n", "input script line 1: malformed quoted text"},
        {"0 orientation 7\n", "input script line 1: orientation needs a number from 0 to 6"},
        {"0 gyro 1 2\n", "input script line 1: gyro needs 3 numbers"},
        {"0 app sleep\n", "input script line 1: app needs resign, activate, background, foreground, memory-warning or terminate"},
        {"0 jump\n", "input script line 1: unknown event 'jump'"},
        {"0\n", "input script line 1: expected an event after the frame"},
        {"# ok\n\n0 text \"\xC3\"\n", "input script line 3: not UTF-8"},
        {"1000000001 delete\n", "input script line 1: expected a frame number, found '1000000001'"},
        {"0 mouse up 0 1 1\n", "input script line 1: mouse button 0 is not down"},
        {"0 mouse down 2 1 1\n1 mouse down 2 1 1\n", "input script line 2: mouse button 2 is already down"},
        {"0 mouse down 7 1 1\n", "input script line 1: mouse down needs a button from 0 to 6, x and y"},
        {"0 mouse down 0 1\n", "input script line 1: mouse down needs a button from 0 to 6, x and y"},
        {"0 mouse down 0 inf 1\n", "input script line 1: mouse position must be two numbers"},
        {"0 mouse move 1\n", "input script line 1: mouse move needs two numbers"},
        {"0 mouse wheel nan 0\n", "input script line 1: mouse wheel needs two numbers"},
        {"0 mouse click 0 1 1\n", "input script line 1: mouse needs down, up, move or wheel"},
        {"0 mouse\n", "input script line 1: mouse needs down, up, move or wheel"},
    };
    for (const Case& c : cases)
    {
        // Script and error are new for each row, so a message left by the row before cannot
        // satisfy the comparison.
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // A refusal also drops the good lines before it: in "5 delete" then "4 delete" the first
        // line is valid, yet no event remains.
        EXPECT_TRUE(script.Empty());
    }
    std::string many;
    for (int i = 0; i <= 128; ++i)
        many += "0 touch began " + std::to_string(i) + " 0 0\n";
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(many, &error));
    EXPECT_EQ(error, "input script line 129: more than 128 fingers down");
    // The same script object is used again after a failure, and line counting starts over at 1.
    // The 5000 letters alone exceed the 4096 byte limit.
    EXPECT_FALSE(script.Parse("0 text \"" + std::string(5000, 'a') + "\"\n", &error));
    EXPECT_EQ(error, "input script line 1: line longer than 4096 bytes");
}

// Bounded mutation of a valid script: every result is either a script or a refusal that
// names a line; nothing crashes (the sanitizers watch the rest).
TEST(InputScript, MutatedScriptsAreReadOrRefused)
{
    const std::string seed = "0 touch began 1 10 20 force=1\n1 touch moved 1 11 21\n2 text \"a\\\\b\"\n"
                             "2 attitude 0 0 0 1\n3 touch ended 1 11 21\n4 app terminate\n";
    // A fixed seed makes the generator yield the same sequence in each run, so a failing round can
    // be repeated.
    std::mt19937 random(1234);
    // Digits, signs, quotes, line ends and stray high bytes, so that edits hit number parsing,
    // quoting, line splitting and the UTF-8 check. The picks below use sizeof minus 1 to leave out
    // the terminating null.
    const char alphabet[] = "0123456789 .-+eE\"\\\n\r\t#=abcdefghijklmnopqrstuvwxyz\xC3\xA9\x80\xFF";
    for (int round = 0; round < 3000; ++round)
    {
        std::string text = seed;
        const int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e)
        {
            // The position may equal the length, which lets an insertion append. Erasing and
            // replacing skip that position, because no character stands there.
            const size_t at = random() % (text.size() + 1);
            switch (random() % 3)
            {
            case 0: text.insert(at, 1, alphabet[random() % (sizeof(alphabet) - 1)]); break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1 + random() % 4);
                break;
            default:
                if (at < text.size())
                    text[at] = alphabet[random() % (sizeof(alphabet) - 1)];
                break;
            }
        }
        InputScript script;
        std::string error;
        if (!script.Parse(text, &error))
        {
            // Finding the prefix at position 0 means the message starts with it.
            EXPECT_EQ(error.rfind("input script line ", 0), 0u) << error;
            EXPECT_TRUE(script.Empty());
        }
        else
        {
            // Starting from 0 also checks that no frame is negative. Equal frames pass, since
            // several events may share a refresh.
            int64_t last = 0;
            for (const ScriptEvent& event : script.Events())
            {
                EXPECT_GE(event.frame, last);
                last = event.frame;
            }
        }
    }
}
