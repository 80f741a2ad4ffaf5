/*
 * Swaps a finished folder into place with renames between sibling paths. Begin must succeed before
 * the caller fills the staging folder; Commit then moves any old folder aside, renames the new one
 * in and deletes the old. Unless m_Committed is set, the destructor deletes the staging folder.
 */
#include "Tools/DataBuilder/DataFolder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

StagedDataFolder::StagedDataFolder(std::string final) : m_Final(std::move(final))
{
    // "out/Data/" becomes "out/Data", so the suffix names a sibling instead of a child; a lone "/"
    // stays.
    while (m_Final.size() > 1 && m_Final.back() == '/')
        m_Final.pop_back();
    m_Staging = m_Final + ".building-" + std::to_string(getpid());
}

StagedDataFolder::~StagedDataFolder()
{
    if (!m_Committed)
    {
        std::error_code ignored;
        fs::remove_all(m_Staging, ignored);
    }
}

bool StagedDataFolder::Begin()
{
    std::error_code error;
    fs::remove_all(m_Staging, error);
    // create_directories also returns false when the folder already exists, so a leftover that
    // could not be removed fails here.
    if (!fs::create_directories(m_Staging, error) || error)
    {
        m_Error = "cannot make the folder '" + m_Staging + "': " + error.message();
        return false;
    }
    return true;
}

bool StagedDataFolder::Commit()
{
    std::error_code error;
    const std::string previous = m_Final + ".previous-" + std::to_string(getpid());
    const bool hadFinal = fs::exists(m_Final, error);
    if (hadFinal)
    {
        fs::remove_all(previous, error);
        fs::rename(m_Final, previous, error);
        if (error)
        {
            m_Error = "cannot move the old '" + m_Final + "' aside: " + error.message();
            return false;
        }
    }
    fs::rename(m_Staging, m_Final, error);
    if (error)
    {
        m_Error = "cannot move '" + m_Staging + "' to '" + m_Final + "': " + error.message();
        if (hadFinal)
        {
            // A separate code, since the rename's error is already in m_Error; the result of
            // putting the old folder back is not reported.
            std::error_code restore;
            fs::rename(previous, m_Final, restore);
        }
        return false;
    }
    m_Committed = true;
    // The new folder is already in place, so failing to delete the old one still counts as
    // success.
    if (hadFinal)
        fs::remove_all(previous, error);
    return true;
}
