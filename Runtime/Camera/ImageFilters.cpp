#include "Runtime/Camera/ImageFilters.h"

ImageFilterChain::ImageFilterChain() : m_OpaqueFilters(kMemDynamicArray), m_FinalFilters(kMemDynamicArray) {}
ImageFilterChain::~ImageFilterChain() = default;
void ImageFilterChain::AddFilter(const ImageFilter&) {}
void ImageFilterChain::RemoveFilter(const ImageFilter&) {}
void ImageFilterChain::Prepare(bool, bool, int32_t) {}
void ImageFilterChain::Run(RenderTexture*, bool, bool, bool, bool) {}
RenderTexture* ImageFilterChain::GetTargetAfterOpaque(bool, bool) const { return m_SceneTexture; }
