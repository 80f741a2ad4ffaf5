/*
 * Decodes PNG files into 8-bit RGBA pixels and puts them on screen through a view's layer. A file
 * is read whole, up to a size cap, then DecodePNG checks the signature and hands libpng to
 * ReadPNGInto, where an error raised inside libpng comes back as a long jump instead of a return.
 * UIImage keeps the decoded pixels with the scale taken from the path. ImageView presents them
 * once it has both an image and a window, so setting the image and joining a superview may happen
 * in either order.
 */
#include "Platform/UIKit/Images.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "Platform/Foundation/FoundationText.h"
#include "Platform/UIKit/Bundle.h"

namespace uikit
{
namespace
{
// The read position that libpng hands back to ReadFromMemory. It borrows the caller's bytes, so
// they must outlive the read struct.
struct PngSource
{
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // The offset never passes size, so the subtraction cannot wrap. With size 100 and offset 90, a
    // request for 20 bytes exceeds the 10 left and ends the decode.
    if (length > source->size - source->offset)
        png_error(png, "truncated");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

void IgnoreWarning(png_structp, png_const_charp) {}

void RecordError(png_structp png, png_const_charp message)
{
    if (std::string* error = static_cast<std::string*>(png_get_error_ptr(png)))
        *error = message != nullptr ? message : "";
    // libpng requires its error handler not to return. This lands on the setjmp in ReadPNGInto
    // with the value 1, which makes that function return false.
    png_longjmp(png, 1);
}

// The whole path is searched and "@3x" is tried first, so it wins when both marks occur.
double ScaleOfFileName(const std::string& path)
{
    if (path.find("@3x") != std::string::npos)
        return 3.0;
    if (path.find("@2x") != std::string::npos)
        return 2.0;
    return 1.0;
}

// The jump target lives here with plain locals only: the caller's objects are not
// between the jump and its target.
bool ReadPNGInto(png_structp png, png_infop info, Image* image, std::vector<png_bytep>* rows)
{
    // Must come before the libpng calls below, since an error in one of them jumps back here.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    // Ancillary chunks (text, profiles) can claim any size: cap what they may take.
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Sides within the limit can still hold too many pixels: 8192 x 4096 is exactly the allowed
    // 33554432, while 8192 x 8192 is refused. Checking here keeps the resize below bounded.
    if (width == 0 || height == 0 || uint64_t(width) * height > kMaxImagePixels)
        png_error(png, "image too large");
    const int colorType = png_get_color_type(png, info);
    // The transforms from here on bring each colour type to four bytes a pixel. They must be
    // requested before png_read_update_info, which applies them to the row size.
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // Without an alpha channel, 0xFF becomes the fourth byte and makes the pixel opaque.
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below assume this exact stride, for example 400 bytes for 100 pixels. A
    // longer row would write past its place in the buffer.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        png_error(png, "unexpected row size");
    image->width = width;
    image->height = height;
    image->rgba.resize(static_cast<size_t>(width) * height * 4);
    rows->resize(height);
    // The pointers aim into image->rgba, which must not be resized again until the image is read.
    for (png_uint_32 y = 0; y < height; ++y)
        (*rows)[y] = &image->rgba[static_cast<size_t>(y) * width * 4];
    png_read_image(png, rows->data());
    // Reads on to the end chunk, so a file cut off after its pixels is refused too.
    png_read_end(png, nullptr);
    return true;
}
} // namespace

bool DecodePNG(const uint8_t* data, size_t size, Image& out, std::string* error)
{
    // Cleared first, so each failure below leaves out empty.
    out = Image();
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0)
    {
        if (error != nullptr)
            *error = "not a PNG";
        return false;
    }
    std::string message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, &RecordError, &IgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr)
    {
        png_destroy_read_struct(png != nullptr ? &png : nullptr, nullptr, nullptr);
        if (error != nullptr)
            *error = "out of memory";
        return false;
    }
    PngSource source{data, size, 0};
    png_set_read_fn(png, &source, &ReadFromMemory);
    Image image;
    std::vector<png_bytep> rows;
    const bool ok = ReadPNGInto(png, info, &image, &rows);
    // Both outcomes of the read pass through here, so the libpng structs are freed before the
    // result is examined.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
    {
        if (error != nullptr)
            *error = message.empty() ? "bad PNG" : message;
        return false;
    }
    out = std::move(image);
    return true;
}

Class& UIImage::StaticClass()
{
    // The static registers the class on the first call only. The superclass is an argument, so it
    // is registered before this class.
    static Class& cls = Class::Define("UIImage", &Object::StaticClass(), FactoryFor<UIImage>(), [](Class::Definition& d) {
        d.ClassMethod("imageNamed:", &UIImage::ImageNamed);
        d.ClassMethod("imageWithContentsOfFile:", &UIImage::ImageWithContentsOfFile);
    });
    return cls;
}

Ref<UIImage> UIImage::ImageNamed(std::string_view name)
{
    const std::string path = Bundle::Main().PathForResource(name, "png");
    return path.empty() ? nullptr : ImageWithContentsOfFile(path);
}

Ref<UIImage> UIImage::ImageWithContentsOfFile(const std::string& path)
{
    std::string bytes;
    if (path.empty() || !foundation::ReadFileUpTo(path.c_str(), kMaxImageFileSize, bytes))
        return nullptr;
    Image pixels;
    if (!DecodePNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pixels))
        return nullptr;
    return New<UIImage>(std::move(pixels), ScaleOfFileName(path));
}

Size UIImage::GetSize() const
{
    // Pixels divided by scale: 120 pixels at scale 2 are 60 points.
    return {m_Pixels.width / m_Scale, m_Pixels.height / m_Scale};
}

Class& ImageView::StaticClass()
{
    static Class& cls = Class::Define("UIImageView", &View::StaticClass(), FactoryFor<ImageView>(), nullptr);
    return cls;
}

ImageView::ImageView(UIImage* image) : m_Image(image)
{
    // Sets the frame only. The pixels reach the layer later, through SetImage or
    // DidMoveToSuperview.
    if (image != nullptr)
        SetFrame({0, 0, image->GetSize().width, image->GetSize().height});
}

void ImageView::SetImage(UIImage* image)
{
    m_Image = Ref<UIImage>(image);
    PresentImage();
}

void ImageView::DidMoveToSuperview()
{
    PresentImage();
}

// Does nothing while the image, its pixels or the window is missing. SetImage with null therefore
// presents nothing new.
void ImageView::PresentImage()
{
    if (m_Image && m_Image->Pixels().width != 0 && GetWindow() != nullptr)
        GetLayer()->PresentContents(m_Image->Pixels());
}

Class& ActivityIndicatorView::StaticClass()
{
    static Class& cls = Class::Define("UIActivityIndicatorView", &View::StaticClass(),
                                      FactoryFor<ActivityIndicatorView>(), nullptr);
    return cls;
}

// Style 0 gets a 37-point square and any other value a 20-point one.
ActivityIndicatorView::ActivityIndicatorView(int64_t style) : View(Rect{0, 0, style == 0 ? 37.0 : 20.0, style == 0 ? 37.0 : 20.0}), m_Style(style)
{
}
} // namespace uikit

namespace uikit
{
Ref<View> LoadNibNamed(const Bundle& bundle, std::string_view name)
{
    // Only the presence of the nib is checked; its contents are not read.
    if (bundle.PathForResource(name, "nib").empty())
        return nullptr;
    return New<View>();
}
} // namespace uikit
