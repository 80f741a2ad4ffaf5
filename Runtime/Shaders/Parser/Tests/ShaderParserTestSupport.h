#pragma once

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/Graphics/ShaderLanguage.h"

// A message of a parse as the tests compare it.
struct Message
{
    std::string text;
    int32_t line;
    bool warning;

    bool operator==(const Message& other) const
    {
        return std::tie(text, line, warning) == std::tie(other.text, other.line, other.warning);
    }
};

inline void PrintTo(const Message& message, std::ostream* out)
{
    *out << "{\"" << message.text << "\", " << message.line << (message.warning ? ", warning}" : ", error}");
}

// In the list's own order: errors first, then by line.
inline std::vector<Message> Messages(const Vantrel::ShaderErrors& errors)
{
    std::vector<Message> messages;
    for (const Vantrel::ShaderError& error : errors)
        messages.push_back(Message{error.message, error.line, error.warning});
    return messages;
}

inline std::string FirstMessage(const Vantrel::ShaderErrors& errors)
{
    return errors.IsEmpty() ? std::string() : errors.begin()->message;
}
