// libjpeg reports errors by calling a hook that must not return; ours jumps back (longjmp) into the
// stage function that called libjpeg, which holds only plain values.

#include "imaging/jpeg_encode.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace zv::imaging {

namespace {

struct EncoderSession {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX]{};
    bool created = false;
    unsigned char* buffer = nullptr;  // allocated by libjpeg's memory destination with malloc
    unsigned long size = 0;
};

[[noreturn]] void fail_with_message(j_common_ptr cinfo) {
    auto& session = *static_cast<EncoderSession*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, session.message);
    std::longjmp(session.jump, 1);
}

void ignore_message(j_common_ptr, int) {}

bool encode_stage(EncoderSession& s, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, int quality) {
    if (setjmp(s.jump) != 0) {
        return false;
    }
    jpeg_create_compress(&s.cinfo);
    s.created = true;
    jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);
    s.cinfo.image_width = width;
    s.cinfo.image_height = height;
    s.cinfo.input_components = 3;
    s.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    s.cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&s.cinfo, TRUE);
    const std::size_t stride = std::size_t{width} * 3;
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        // libjpeg's row type is not const, but the encoder only reads the rows.
        JSAMPROW row = const_cast<std::uint8_t*>(rgb + std::size_t{s.cinfo.next_scanline} * stride);
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

class Encoder {
public:
    Encoder() : session_(std::make_unique<EncoderSession>()) {
        session_->cinfo.err = jpeg_std_error(&session_->errors);
        session_->errors.error_exit = fail_with_message;
        session_->errors.emit_message = ignore_message;
        session_->cinfo.client_data = session_.get();
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        if (session_->created) {
            jpeg_destroy_compress(&session_->cinfo);
        }
        std::free(session_->buffer);
    }

    std::expected<std::vector<std::uint8_t>, std::string> encode(const RgbImage& image, int quality) {
        if (!encode_stage(*session_, image.rgb.data(), image.width, image.height, quality)) {
            return std::unexpected(std::string(session_->message));
        }
        return std::vector<std::uint8_t>(session_->buffer, session_->buffer + session_->size);
    }

private:
    std::unique_ptr<EncoderSession> session_;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const RgbImage& image, int quality) {
    if (image.rgb.size() != image.pixel_count() * 3) {
        return std::unexpected(std::string("Image incohérente : taille des pixels inattendue"));
    }
    Encoder encoder;
    return encoder.encode(image, std::clamp(quality, 1, 100));
}

std::string jpeg_data_url(std::span<const std::uint8_t> jpeg) {
    constexpr std::string_view data_url_prefix = "data:image/jpeg;base64,";
    // OpenSSL encodes at most an int's worth at a time; whole groups of three bytes keep the pieces
    // free of padding until the last one.
    constexpr std::size_t chunk_bytes = 3 * 1024 * 1024;
    std::string url(data_url_prefix);
    url.reserve(data_url_prefix.size() + (jpeg.size() + 2) / 3 * 4 + 1);
    // The piece's buffer is as large as the largest piece, not as a whole chunk: a thumbnail of
    // 20 KiB would otherwise clear and fault in 4 MiB for every answer.
    std::vector<unsigned char> encoded((std::min(chunk_bytes, jpeg.size()) + 2) / 3 * 4 + 1);
    for (std::size_t at = 0; at < jpeg.size(); at += chunk_bytes) {
        const std::size_t length = std::min(chunk_bytes, jpeg.size() - at);
        const int written = EVP_EncodeBlock(encoded.data(), jpeg.data() + at, static_cast<int>(length));
        url.append(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(written));
    }
    return url;
}

}  // namespace zv::imaging
