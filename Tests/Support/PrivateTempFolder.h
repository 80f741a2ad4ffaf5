#pragma once

// A folder of a test's (or a fuzz entry's) own in the temporary folder, gone with everything
// in it when the object goes, so that no run leaves files behind for the next one or for the
// machine. Its name, "talvo-<name>-<process>", keeps parallel runs apart. Header only: tests
// and fuzz entries of every area include it.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

class PrivateTempFolder
{
public:
    // Made empty (a folder of the same name left by a crashed run goes first).
    explicit PrivateTempFolder(std::string_view name)
        : m_Path(std::filesystem::temp_directory_path() /
                 ("talvo-" + std::string(name) + "-" + std::to_string(::getpid())))
    {
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
        std::filesystem::create_directories(m_Path, error);
    }
    // A child process that inherited the object leaves the folder to its parent (it ends with
    // _exit, or with exit after the parent's cases).
    ~PrivateTempFolder()
    {
        if (::getpid() != m_Owner)
            return;
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
    }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    std::string String() const { return m_Path.string(); }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return m_Path / child; }

private:
    std::filesystem::path m_Path;
    pid_t m_Owner = ::getpid();
};
