#pragma once

#include <string>

// A Data folder built beside its final place and put there in one step, so that a build
// that fails part way never leaves half a Data folder behind, and an earlier complete one
// stays until the new one is whole.
class StagedDataFolder
{
public:
    // The staging folder is `final` followed by ".building-<process ID>"; an old one of
    // the same name is removed first.
    explicit StagedDataFolder(std::string final);
    // Removes the staging folder when Commit was not reached.
    ~StagedDataFolder();
    StagedDataFolder(const StagedDataFolder&) = delete;
    StagedDataFolder& operator=(const StagedDataFolder&) = delete;

    // Makes the staging folder; false (with error set) when it cannot be made.
    bool Begin();
    const std::string& Path() const { return m_Staging; }
    const std::string& Final() const { return m_Final; }
    // Puts the staging folder in place of the final one (which is removed only after the
    // new one is in place); false, with the final folder left as it was, on failure.
    bool Commit();
    const std::string& Error() const { return m_Error; }

private:
    std::string m_Final;
    std::string m_Staging;
    std::string m_Error;
    bool m_Committed = false;
};
