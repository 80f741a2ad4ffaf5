#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Data assets of the application's asset catalog. On the device the catalog is compiled
// into the bundle and an asset is looked up by name; on Linux the catalog is a folder,
// "AssetCatalog" in the folder of the executable unless set otherwise, and the data asset
// named "x/y" is the regular file x/y below it. The bytes stay in the file: reads copy
// ranges out of it, nothing loads an asset whole.
namespace dataasset
{
class DataAsset
{
public:
    // Null when the name is not a catalog name (see IsCatalogName), when the file is missing
    // or not a regular file, or when it lies outside the catalog (links are followed and
    // must stay inside).
    static std::unique_ptr<DataAsset> CreateWithName(const char* name);
    ~DataAsset();

    DataAsset(const DataAsset&) = delete;
    DataAsset& operator=(const DataAsset&) = delete;

    uint64_t Length() const { return m_Length; }
    // Copies length bytes from offset; false when the range is not inside the asset or the
    // read fails.
    bool GetBytes(void* buffer, uint64_t offset, uint64_t length) const;

private:
    DataAsset(int fd, uint64_t length) : m_Fd(fd), m_Length(length) {}
    int m_Fd;
    uint64_t m_Length;
};

// A catalog name: relative, components separated by single '/', none of them "." or "..",
// no backslash, at most 1023 characters.
bool IsCatalogName(const char* name);

// Whether this system has data assets at all (the device gained them with iOS 9). Always
// true on Linux unless a test turns it off.
bool IsDataAssetAvailable();
void SetDataAssetAvailableForTesting(bool available);

// Null or empty goes back to the default folder.
void SetAssetCatalogRoot(const char* path);
std::string GetAssetCatalogRoot();
} // namespace dataasset
