#pragma once

#include <cstdint>

#include "Platform/NativeUtilities/NativeUtilities.h"

// The album's picture codec over the engine's own image codecs: a picked file measured by
// its header, decoded (scaled down to a side when asked) into upright-turnable RGB pixels,
// and pixels written back as PNG. usableSide says how large a picture the game can use now
// (the composition root: the device's largest texture and its screen).
nativeutils::PictureCodec MakePickedPictureCodec(int32_t (*usableSide)());
