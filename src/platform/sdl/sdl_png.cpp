#include "platform/sdl/sdl_png.h"

#include <cerrno>
#include <cstring>

namespace sdl {

PngRows::PngRows(const std::string& path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        std::snprintf(error_, sizeof error_, "%s", std::strerror(errno));
        return;
    }
    png_ =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PngRows::OnError, &PngRows::OnWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (!info_) {
        std::snprintf(error_, sizeof error_, "out of memory");
        return;
    }
    ok_ = Header();
}

PngRows::~PngRows() {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    if (file_) std::fclose(file_);
}

// libpng reports errors by a long jump: the functions that call into it hold
// nothing that needs destroying, so the jump skips no destructor.
void PngRows::OnError(png_structp png, png_const_charp message) {
    auto* self = static_cast<PngRows*>(png_get_error_ptr(png));
    std::snprintf(self->error_, sizeof self->error_, "%s", message);
    png_longjmp(png, 1);
}

bool PngRows::Header() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_init_io(png_, file_);
    png_read_info(png_, info_);
    const png_byte type = png_get_color_type(png_, info_);
    if (png_get_bit_depth(png_, info_) == 16) png_set_strip_16(png_);
    if (type == PNG_COLOR_TYPE_PALETTE || png_get_valid(png_, info_, PNG_INFO_tRNS) ||
        png_get_bit_depth(png_, info_) < 8)
        png_set_expand(png_);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png_);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png_, info_, PNG_INFO_tRNS))
        png_set_add_alpha(png_, 0xff, PNG_FILLER_AFTER);
    // Rows of an interlaced file come whole only after its last pass.
    if (png_set_interlace_handling(png_) != 1) {
        std::snprintf(error_, sizeof error_, "interlaced");
        return false;
    }
    png_read_update_info(png_, info_);
    width_ = int(png_get_image_width(png_, info_));
    height_ = int(png_get_image_height(png_, info_));
    if (png_get_rowbytes(png_, info_) != size_t(width_) * 4) {
        std::snprintf(error_, sizeof error_, "unexpected row layout");
        return false;
    }
    return true;
}

bool PngRows::Read(unsigned char* out, int rows) {
    if (!ok_ || rows > height_ - row_) return ok_ = false;
    // Nothing that changes after the jump's mark lives in a register: the
    // row count is a member.
    const int first = row_, end = row_ + rows;
    if (setjmp(png_jmpbuf(png_))) return ok_ = false;
    for (; row_ < end; ++row_)
        png_read_row(png_, out + size_t(row_ - first) * size_t(width_) * 4, nullptr);
    return true;
}

}  // namespace sdl
