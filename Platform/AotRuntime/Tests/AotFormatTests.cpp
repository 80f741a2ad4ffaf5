// Number texts, composite formatting and StringBuilder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/AotRuntime/Tests/AotTestClasses.h"

using namespace AotTests;

namespace
{
// The static type of the argument picks the managed class: 1.0f is boxed as a float and prints up
// to 7 digits, 1.0 as a double and prints up to 15. The suffix on a literal therefore decides
// which formatter a case exercises.
template <typename T>
System::Object* Boxed(T value)
{
    return aot::Box(aot::ClassOf<T>(), &value);
}

std::string Text(System::String* s)
{
    return aot::StringToUTF8(s);
}

std::string Formatted(const char* format, System::Object* a, System::Object* b = nullptr)
{
    return Text(System::String::Format(System::String::New(format), a, b));
}

// Passes a single argument, which puts {1} out of range; Formatted always passes two. The result
// is the class name, a colon and the message, while "nothing" means no managed exception came.
std::string RaisedMessage(const char* format, System::Object* a)
{
    try
    {
        System::String::Format(System::String::New(format), a);
    }
    catch (const aot::ManagedException& e)
    {
        return e.Get()->GetClass()->name + ": " + Text(e.Get()->m_Message);
    }
    return "nothing";
}
} // namespace

TEST(AotFormat, NumberTexts)
{
    struct Case
    {
        const char* format;
        System::Object* value;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fixed point takes the type's significant digits first and rounds afterwards: 1.005f is
    // stored as about 1.00499999, becomes 1.005000 at 7 digits and so gives 1.01, where rounding
    // the stored value directly would give 1.00. A negative value that rounds to zero loses its
    // sign. R goes beyond 7 digits only where they would not read back as the same float, as for
    // one third.
    const Case cases[] = {
        // Defaults: 7 significant digits for floats, 15 for doubles.
        {"{0}", Boxed(1.0f), "1"},
        {"{0}", Boxed(0.1f), "0.1"},
        {"{0}", Boxed(3.14159274f), "3.141593"},
        {"{0}", Boxed(0.0001f), "0.0001"},
        {"{0}", Boxed(1e-5f), "1E-05"},
        {"{0}", Boxed(123456789.0f), "1.234568E+08"},
        {"{0}", Boxed(-0.0f), "0"},
        {"{0}", Boxed(nan), "NaN"},
        {"{0}", Boxed(-std::numeric_limits<float>::infinity()), "-Infinity"},
        {"{0}", Boxed(1.0 / 3.0), "0.333333333333333"},
        {"{0}", Boxed(int32_t{-42}), "-42"},
        {"{0}", Boxed(uint64_t{18446744073709551615ull}), "18446744073709551615"},
        {"{0}", Boxed(uint8_t{254}), "254"},
        // Fixed point rounds half away from zero on the significant digits.
        {"{0:F0}", Boxed(2.5f), "3"},
        {"{0:F2}", Boxed(1.005f), "1.01"},
        {"{0:F2}", Boxed(-0.001f), "0.00"},
        {"{0:F1}", Boxed(0.05f), "0.1"},
        {"{0:F3}", Boxed(12.0f), "12.000"},
        {"{0:f}", Boxed(7), "7.00"},
        {"{0:N2}", Boxed(1234567.891), "1,234,567.89"},
        {"{0:E2}", Boxed(12345.678), "1.23E+004"},
        {"{0:e}", Boxed(0.0f), "0.000000e+000"},
        {"{0:G3}", Boxed(0.000123456), "0.000123"},
        {"{0:D5}", Boxed(42), "00042"},
        {"{0:D}", Boxed(-42), "-42"},
        {"{0:X}", Boxed(255), "FF"},
        {"{0:x}", Boxed(-1), "ffffffff"},
        {"{0:X4}", Boxed(uint8_t{255}), "00FF"},
        {"{0:R}", Boxed(0.1f), "0.1"},
        {"{0:R}", Boxed(1.0f / 3.0f), "0.333333343"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatted(c.format, c.value), c.text) << c.format << " -> " << c.text;
}

TEST(AotFormat, CompositeLayoutAndErrors)
{
    System::Object* ab = System::String::New("ab");
    EXPECT_EQ(Formatted("({0:F1}, {1})", Boxed(1.25f), ab), "(1.3, ab)");
    // A positive width pads on the left, a negative one on the right, and a width shorter than the
    // text never cuts it.
    EXPECT_EQ(Formatted("[{0,5}|{0,-5}|{0,1}]", ab), "[   ab|ab   |ab]");
    // The outer pairs are escaped braces and the inner pair is the item, so one literal brace is
    // left on each side of the 7.
    EXPECT_EQ(Formatted("{{{0}}}", Boxed(7)), "{7}");
    EXPECT_EQ(Formatted("<{0}>", nullptr), "<>");
    EXPECT_EQ(Formatted("{1}{0}", ab, Boxed(true)), "Trueab");
    // A boxed structure formats with its own ToString.
    Angle right{90.0f};
    EXPECT_EQ(Formatted("{0}", aot::Box(Angle::StaticClass(), &right)), "right angle");

    // Faults in the layout of an item share this text; a well-formed item whose specifier does not
    // suit the value gets the other message below.
    const char* const kBadFormat = "FormatException: Input string was not in a correct format.";
    EXPECT_EQ(RaisedMessage("{1}", ab), "FormatException: Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
    EXPECT_EQ(RaisedMessage("{0", ab), kBadFormat);
    EXPECT_EQ(RaisedMessage("a}b", ab), kBadFormat);
    EXPECT_EQ(RaisedMessage("{x}", ab), kBadFormat);
    EXPECT_EQ(RaisedMessage("{0,}", ab), kBadFormat);
    EXPECT_EQ(RaisedMessage("{0:Q}", Boxed(1)), "FormatException: Format specifier was invalid.");
    EXPECT_EQ(RaisedMessage("{0:D}", Boxed(1.5f)), "FormatException: Format specifier was invalid.");
    EXPECT_EQ(RaisedMessage("{0:0.00}", Boxed(1.5f)), "FormatException: Format specifier was invalid.");
    // The array length alone puts index 2 in range; its unset elements are null and print as
    // nothing.
    EXPECT_EQ(Text(System::String::Format(System::String::New("{0}{1}{2}"), aot::Array<System::Object*>::New(3))), "");
}

TEST(AotFormat, StringBuilderGrowsAndFormats)
{
    auto* builder = aot::New<System::Text::StringBuilder>();
    EXPECT_EQ(Text(builder->ToString()), "");
    for (int i = 0; i < 100; ++i)
        builder->Append(u'x');
    // The total is 100 for the x run, 1 for the bar, 3 for "2.5" and 3 for " 03", which makes 107.
    // Cutting at 98 keeps the last two x characters, so the join after the long run is checked as
    // well.
    builder->Append(System::String::New("|"))->Append(Boxed(2.5f));
    auto* arguments = aot::Array<System::Object*>::New(1);
    arguments->Items()[0] = Boxed(3);
    builder->AppendFormat(System::String::New(" {0:D2}"), arguments);
    std::string text = Text(builder->ToString());
    EXPECT_EQ(builder->get_Length(), 107);
    EXPECT_EQ(text.substr(98), "xx|2.5 03");
    builder->Clear();
    EXPECT_EQ(builder->get_Length(), 0);
}
