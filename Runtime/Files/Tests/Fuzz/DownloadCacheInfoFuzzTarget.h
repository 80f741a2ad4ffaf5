#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the download cache's info files (see cmake/TalvoFuzz.cmake), which any
// program of the user may have written.
//
// Input: the text of an entry folder's "__info" up to the first NUL, then the text of the
// cache folder's "__info". Both are read as the cache reads them (the entry's time and file
// names, the cache's expiration and oldest time), then the cache is opened over them and
// indexed, its entries asked for and evicted. No name read may leave its entry folder, and
// nothing outside the cache folder is touched.
void DownloadCacheInfoFuzzInitialize();
int DownloadCacheInfoFuzzOneInput(const uint8_t* data, size_t size);
