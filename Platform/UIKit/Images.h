#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/UIKit/UIKit.h"

// Images from the bundle, the view that shows one, and the spinning activity indicator.
namespace uikit
{
// The largest image the layer decodes (either side, and pixels in all): launch artwork
// and icons, never more.
constexpr uint32_t kMaxImageSide = 8192;
constexpr uint64_t kMaxImagePixels = 32ull * 1024 * 1024;
// PNG files larger than this are not read.
constexpr size_t kMaxImageFileSize = 64 * 1024 * 1024;

// Decodes a PNG held in memory into 8-bit RGBA. False (out empty, the reason in error) for
// anything that is not a whole PNG within the limits above.
bool DecodePNG(const uint8_t* data, size_t size, Image& out, std::string* error = nullptr);

// An image: RGBA pixels and the scale its file name says ("@2x", "@3x").
class UIImage : public Object
{
    UIKIT_OBJECT_CLASS(UIImage)
public:
    UIImage() = default;
    UIImage(Image pixels, double scale) : m_Pixels(std::move(pixels)), m_Scale(scale) {}

    // The main bundle's "<name>.png" (null when absent or not a readable PNG). Names that
    // could leave the bundle are refused.
    static Ref<UIImage> ImageNamed(std::string_view name);
    // A PNG file; null when it cannot be read or decoded.
    static Ref<UIImage> ImageWithContentsOfFile(const std::string& path);

    const Image& Pixels() const { return m_Pixels; }
    double Scale() const { return m_Scale; }
    // In points.
    Size GetSize() const;

private:
    Image m_Pixels;
    double m_Scale = 1.0;
};

// Shows its image: the pixels are presented into the view's layer when the image is set
// and when the view moves, so a host shows them until something else is presented.
class ImageView : public View
{
    UIKIT_OBJECT_CLASS(ImageView)
public:
    ImageView() = default;
    // The frame is the image's size.
    explicit ImageView(UIImage* image);

    UIImage* GetImage() const { return m_Image.Get(); }
    void SetImage(UIImage* image);

protected:
    void DidMoveToSuperview() override;

private:
    void PresentImage();
    Ref<UIImage> m_Image;
};

class ActivityIndicatorView : public View
{
    UIKIT_OBJECT_CLASS(ActivityIndicatorView)
public:
    // Styles: 0 white large, 1 white, 2 grey.
    ActivityIndicatorView() = default;
    explicit ActivityIndicatorView(int64_t style);
    int64_t Style() const { return m_Style; }
    void StartAnimating() { m_Animating = true; }
    void StopAnimating() { m_Animating = false; }
    bool IsAnimating() const { return m_Animating; }

private:
    int64_t m_Style = 1;
    bool m_Animating = false;
};
} // namespace uikit

namespace uikit
{
class Bundle;
// The first top-level view of a compiled interface file "<name>.nib" of the bundle: on
// Linux a plain view, since the file's contents are the platform's own. Null without it.
Ref<View> LoadNibNamed(const Bundle& bundle, std::string_view name);
} // namespace uikit
