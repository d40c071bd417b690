/*
 * Reads sound from a ByteSource through FFmpeg. open builds a custom I/O context whose read and
 * seek callbacks go through a StreamBridge, limits probing to three demuxers and the decoding to a
 * decoder whitelist, and refuses every other file. first_audio_track picks the first audio stream,
 * discards the others, and takes its rate and declared frame count. read_packet then walks the
 * packets, and reports a failure the bridge recorded from the source before the library's own
 * status. AudioDecoder uses the send/receive pattern, and interleaved turns the last frame into
 * packed floats, converting through a cached context when needed and trimming priming and padding.
 */
#include "media/audio_container.hpp"

#include "text/failure.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

namespace zv::media {

// The opaque state handed to both callbacks. position is the offset the library believes it is at:
// each successful read advances it, each successful seek sets it, and SEEK_CUR is measured from
// it.
struct StreamBridge {
    explicit StreamBridge(ByteSource& bytes) : source(bytes) {}

    ByteSource& source;
    std::uint64_t position = 0;
    // The first failure of the bytes themselves, which the library only knows as an I/O error.
    std::optional<std::string> failure;
};

namespace {

// The demuxers: MP4/MOV, MP3 and ADTS AAC.
constexpr const char* kDemuxers = "mov,mp3,aac";

// The only codecs a decoder may be opened for. is_decoded_codec checks against them before any
// lookup, and their decoder names form the whitelist given to both the format and codec contexts.
constexpr std::array kDecodedCodecs{
    AV_CODEC_ID_AAC,       AV_CODEC_ID_MP3,       AV_CODEC_ID_ALAC,      AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16BE,
    AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S24BE, AV_CODEC_ID_PCM_S32LE, AV_CODEC_ID_PCM_S32BE, AV_CODEC_ID_PCM_F32LE,
    AV_CODEC_ID_PCM_F32BE, AV_CODEC_ID_PCM_F64LE, AV_CODEC_ID_PCM_F64BE, AV_CODEC_ID_PCM_S8,    AV_CODEC_ID_PCM_U8,
};

bool is_decoded_codec(AVCodecID id) { return std::ranges::find(kDecodedCodecs, id) != kDecodedCodecs.end(); }

// The names of the decoders of those codecs, as the library's whitelists take them.
const std::string& decoder_whitelist() {
    // Built on the first call as a function-local static. A codec with no decoder in the linked
    // library is left out, and commas go only between names, so two found decoders give "a,b".
    static const std::string kNames = [] {
        std::string joined;
        for (const AVCodecID id : kDecodedCodecs) {
            if (const AVCodec* codec = avcodec_find_decoder(id); codec != nullptr) {
                joined += joined.empty() ? "" : ",";
                joined += codec->name;
            }
        }
        return joined;
    }();
    return kNames;
}

// Once for the process, before the library's first use: its complaints about damaged files would
// go to the standard error, where ours are the messages that reach the user; and no single block it
// allocates may pass the cap.
void prepare_library() {
    // call_once makes the process-wide settings happen exactly once, even when several containers
    // are opened at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kLargestLibraryBlock);
    });
}

// Two frequent statuses get fixed texts. Any other status gives the library's own message, copied
// out of a buffer of the library's largest error length.
std::string library_error_text(int status) {
    if (status == AVERROR_INVALIDDATA) {
        return "données invalides";
    }
    if (status == AVERROR(ENOMEM)) {
        return "mémoire insuffisante";
    }
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(status, text.data(), text.size());
    return text.data();
}

// Read callback. A negative size becomes an empty span. A source failure is stored on the bridge
// and reported as EIO, so read_packet can return the source's text. Zero bytes means end of file.
int read_bytes(void* opaque, std::uint8_t* buffer, int size) {
    auto& bridge = *static_cast<StreamBridge*>(opaque);
    auto count =
        bridge.source.read(std::as_writable_bytes(std::span(buffer, static_cast<std::size_t>(std::max(size, 0)))));
    if (!count) {
        bridge.failure = platform::error_text(count.error());
        return AVERROR(EIO);
    }
    if (*count == 0) {
        return AVERROR_EOF;
    }
    bridge.position += *count;
    return static_cast<int>(*count);
}

// The origin of a seek: the start, the tracked position, or the source's size. An unknown whence,
// or a source that cannot tell its size, gives nothing, and the caller turns that into EINVAL.
std::optional<std::int64_t> seek_base(const StreamBridge& bridge, int whence) {
    switch (whence) {
        case SEEK_SET: return 0;
        case SEEK_CUR: return static_cast<std::int64_t>(bridge.position);
        case SEEK_END: {
            const auto size = bridge.source.size();
            return size ? std::optional<std::int64_t>(static_cast<std::int64_t>(*size)) : std::nullopt;
        }
        default: return std::nullopt;
    }
}

// Offsets come from the file's own tables: any sum that overflows or falls before the start is
// refused rather than wrapped.
std::int64_t seek_bytes(void* opaque, std::int64_t offset, int whence) {
    auto& bridge = *static_cast<StreamBridge*>(opaque);
    // AVSEEK_SIZE only asks for the size. When the source has none, the library is told that the
    // operation is not supported.
    if ((whence & AVSEEK_SIZE) != 0) {
        const auto size = bridge.source.size();
        return size ? static_cast<std::int64_t>(*size) : AVERROR(ENOSYS);
    }
    // AVSEEK_FORCE is masked off, so the switch sees the plain whence.
    const auto base = seek_base(bridge, whence & ~AVSEEK_FORCE);
    std::int64_t target = 0;
    // For example, SEEK_CUR at position 100 with offset -150 gives -50, which is refused. An
    // offset near the int64 maximum from SEEK_END overflows and is refused as well.
    if (!base || __builtin_add_overflow(*base, offset, &target) || target < 0) {
        return AVERROR(EINVAL);
    }
    // If the seek fails, position stays as it was. The source's failure is kept for read_packet.
    if (auto moved = bridge.source.seek(static_cast<std::uint64_t>(target)); !moved) {
        bridge.failure = platform::error_text(moved.error());
        return AVERROR(EIO);
    }
    bridge.position = static_cast<std::uint64_t>(target);
    // Success returns the new absolute offset.
    return target;
}

// The one file of the analysis is the only one read: references to other files are refused.
int refuse_other_files(AVFormatContext* /*format*/, AVIOContext** /*io*/, const char* /*url*/, int /*flags*/,
                       AVDictionary** /*options*/) {
    // Installed as io_open, so any attempt by a demuxer to open another resource gets EPERM.
    return AVERROR(EPERM);
}

// Streams whose every frame carries its own rate, with no header that declares it.
bool declares_rate_in_frames(const AVFormatContext& format) {
    // The short name of the demuxer that the probe chose among the whitelisted three.
    const std::string_view name = format.iformat->name;
    return name == "mp3" || name == "aac";
}

// Rescales the duration from the stream's time base to frames at the sample rate. For example,
// 90000 in a 1/90000 base at 44100 Hz gives 44100 frames. An unknown or non-positive duration, a
// missing rate, or a result of zero gives nothing.
std::optional<std::uint64_t> declared_frames(const AVStream& stream, std::int64_t duration, int sample_rate) {
    if (duration == AV_NOPTS_VALUE || duration <= 0 || sample_rate <= 0) {
        return std::nullopt;
    }
    const std::int64_t frames = av_rescale_q(duration, stream.time_base, AVRational{1, sample_rate});
    return frames > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(frames)) : std::nullopt;
}

// With AVDISCARD_ALL set, the demuxer drops the packets of every track except the kept one.
void skip_other_tracks(AVFormatContext& format, unsigned kept) {
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        if (index != kept) {
            format.streams[index]->discard = AVDISCARD_ALL;
        }
    }
}

// The part of the block that the codec means to be heard: the decoder leaves its priming and
// padding in, marked, so that the frames it decoded can be counted against the container's count.
std::pair<int, int> heard_frames(const AVFrame& frame) {
    // The side data holds two little-endian 32-bit counts: the frames to drop at the start, then
    // at the end. If it is missing or shorter than 8 bytes, the whole block is heard.
    const AVFrameSideData* skip = av_frame_get_side_data(&frame, AV_FRAME_DATA_SKIP_SAMPLES);
    if (skip == nullptr || skip->size < 8) {
        return {0, frame.nb_samples};
    }
    auto little_endian = [&](std::size_t at) {
        return static_cast<std::uint32_t>(skip->data[at]) | static_cast<std::uint32_t>(skip->data[at + 1]) << 8 |
               static_cast<std::uint32_t>(skip->data[at + 2]) << 16 |
               static_cast<std::uint32_t>(skip->data[at + 3]) << 24;
    };
    const auto total = static_cast<std::uint32_t>(frame.nb_samples);
    const std::uint32_t first = std::min(little_endian(0), total);
    // The end count is capped at what remains after first, so last never falls below first. With
    // 1024 samples, a start of 100 and an end of 50 give offset 100 and count 874. A start of 2112
    // clamps to 1024 and gives count 0.
    const std::uint32_t last = total - std::min(little_endian(4), total - first);
    return {static_cast<int>(first), static_cast<int>(last - first)};
}

// Uninitialises the layout on every path out of converted, including after a partial copy. Copying
// is deleted, so a layout is never uninitialised twice.
struct OwnedLayout {
    AVChannelLayout layout{};
    OwnedLayout() = default;
    OwnedLayout(const OwnedLayout&) = delete;
    OwnedLayout& operator=(const OwnedLayout&) = delete;
    ~OwnedLayout() { av_channel_layout_uninit(&layout); }
};

// The block's own layout, or the usual one of its channel count when the decoder names no
// positions: the conversion keeps every channel where it is.
bool describe_layout(const AVFrame& frame, OwnedLayout& owned) {
    // An unspecified order carries only a count. The default layout for that count gives the
    // converter a named layout. The same layout is used on both sides, so no remixing happens.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&owned.layout, frame.ch_layout.nb_channels);
        return true;
    }
    return av_channel_layout_copy(&owned.layout, &frame.ch_layout) >= 0;
}

}  // namespace

// std::unique_ptr calls these only for non-null pointers. Each free function takes the address of
// its local copy.
void AvDeleter::operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
void AvDeleter::operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
void AvDeleter::operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
void AvDeleter::operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
void AvDeleter::operator()(SwrContext* context) const noexcept { swr_free(&context); }
// The library may have replaced the buffer it was given; the one it holds now is freed.
void AvDeleter::operator()(AVIOContext* context) const noexcept {
    // av_freep frees whatever buffer the context holds at the end and nulls the field before the
    // context itself is freed.
    av_freep(&context->buffer);
    avio_context_free(&context);
}

// Allocation failure throws, so every Packet holds a packet and get never returns null.
Packet::Packet() : packet_(av_packet_alloc()) {
    if (!packet_) {
        throw std::bad_alloc();
    }
}

int Packet::track() const noexcept { return packet_->stream_index; }

AudioContainer::AudioContainer() = default;
AudioContainer::AudioContainer(AudioContainer&&) noexcept = default;
AudioContainer& AudioContainer::operator=(AudioContainer&&) noexcept = default;
// These are defaulted here, where StreamBridge is complete. Members are destroyed in reverse
// order: the format closes before the I/O context it reads through, and that context goes before
// the bridge its callbacks point at.
AudioContainer::~AudioContainer() = default;

std::expected<AudioContainer, std::string> AudioContainer::open(ByteSource& source, std::string_view extension_hint) {
    prepare_library();
    AudioContainer container;
    // The bridge lives on the heap, so its address, given to the callbacks as opaque, stays fixed
    // when the container is moved out.
    container.bridge_ = std::make_unique<StreamBridge>(source);
    // The buffer belongs to the I/O context once that context exists. It is freed by hand only if
    // creating the context fails.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBufferBytes));
    if (buffer == nullptr) {
        return std::unexpected(library_error_text(AVERROR(ENOMEM)));
    }
    // A write flag of 0 and no write callback make the context read-only.
    container.io_.reset(
        avio_alloc_context(buffer, kReadBufferBytes, 0, container.bridge_.get(), &read_bytes, nullptr, &seek_bytes));
    if (!container.io_) {
        av_free(buffer);
        return std::unexpected(library_error_text(AVERROR(ENOMEM)));
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) {
        return std::unexpected(library_error_text(AVERROR(ENOMEM)));
    }
    // Because pb is set, the library reads through the custom I/O context.
    format->pb = container.io_.get();
    format->io_open = &refuse_other_files;
    // The whitelists are heap copies that the context owns. They restrict probing and decoding to
    // these names.
    format->format_whitelist = av_strdup(kDemuxers);
    format->codec_whitelist = av_strdup(decoder_whitelist().c_str());
    // The name only lends its extension to the probe; nothing is opened by it.
    const std::string name = extension_hint.empty() ? std::string() : "audio." + std::string(extension_hint);
    // On failure the library frees the context itself.
    if (const int status = avformat_open_input(&format, name.c_str(), nullptr, nullptr); status < 0) {
        // On this path the library has already freed format. The container's destructor frees io_
        // and the bridge.
        return std::unexpected(library_error_text(status));
    }
    // format_ takes ownership only after a successful open.
    container.format_.reset(format);
    return container;
}

std::optional<AudioTrack> AudioContainer::first_audio_track() {
    AVFormatContext& format = *format_;
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        AVStream& stream = *format.streams[index];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        // Discarding happens before stream info is read, so those reads skip the other tracks too.
        skip_other_tracks(format, index);
        // Only a header's duration counts as declared; the estimate from the bit rate does not.
        const std::int64_t duration = stream.duration;
        // Stream info is read only when MP3 or ADTS leaves the rate unknown. Its result is
        // ignored: if no rate appears, it stays 0, and analyze_audio_source refuses a rate of 0.
        if (stream.codecpar->sample_rate <= 0 && declares_rate_in_frames(format)) {
            (void)avformat_find_stream_info(&format, nullptr);
        }
        // A negative rate becomes 0.
        const int rate = std::max(stream.codecpar->sample_rate, 0);
        return AudioTrack{static_cast<int>(index), rate, declared_frames(stream, duration, rate)};
    }
    return std::nullopt;
}

std::expected<PacketRead, std::string> AudioContainer::read_packet(Packet& packet) {
    // Unreferencing first releases the previous packet's data before the packet is reused.
    av_packet_unref(packet.get());
    const int status = av_read_frame(format_.get(), packet.get());
    // A source failure surfaces inside the library only as EIO, so it is checked before the
    // status. It stays set, and every later read returns the same text.
    if (bridge_->failure) {
        return std::unexpected(*bridge_->failure);
    }
    if (status == AVERROR_EOF) {
        return PacketRead::end;
    }
    if (status < 0) {
        return std::unexpected(library_error_text(status));
    }
    // A packet flagged corrupt at the end of the input is a truncated last packet and counts as
    // the end. read_loudness detects the missing frames from the declared count.
    if ((packet.get()->flags & AV_PKT_FLAG_CORRUPT) != 0 && avio_feof(io_.get()) != 0) {
        return PacketRead::end;
    }
    return PacketRead::packet;
}

std::expected<AudioDecoder, std::string> AudioDecoder::open(const AudioContainer& container, const AudioTrack& track) {
    const AVStream& stream = *container.format_->streams[track.index];
    const AVCodecParameters& parameters = *stream.codecpar;
    // Checking the allowed codecs before the lookup keeps any other codec out even if the library
    // has a decoder for it. Both refusals return the codec's name.
    if (!is_decoded_codec(parameters.codec_id)) {
        return std::unexpected(std::string(avcodec_get_name(parameters.codec_id)));
    }
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (codec == nullptr) {
        return std::unexpected(std::string(avcodec_get_name(parameters.codec_id)));
    }
    AudioDecoder decoder;
    decoder.codec_.reset(avcodec_alloc_context3(codec));
    decoder.frame_.reset(av_frame_alloc());
    if (!decoder.codec_ || !decoder.frame_) {
        return std::unexpected(library_error_text(AVERROR(ENOMEM)));
    }
    if (const int status = avcodec_parameters_to_context(decoder.codec_.get(), &parameters); status < 0) {
        return std::unexpected(library_error_text(status));
    }
    // pkt_timebase lets the decoder read packet timestamps in the stream's time base.
    decoder.codec_->pkt_timebase = stream.time_base;
    // SKIP_MANUAL keeps the priming and padding samples in the frame and exports them as skip side
    // data, which heard_frames reads.
    decoder.codec_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    decoder.codec_->codec_whitelist = av_strdup(decoder_whitelist().c_str());
    if (const int status = avcodec_open2(decoder.codec_.get(), codec, nullptr); status < 0) {
        return std::unexpected(library_error_text(status));
    }
    return decoder;
}

std::expected<void, std::string> AudioDecoder::send(const Packet* packet) {
    // A null packet puts the decoder into draining. AVERROR_EOF, returned when it has already been
    // drained, is not an error.
    const int status = avcodec_send_packet(codec_.get(), packet != nullptr ? packet->get() : nullptr);
    if (status < 0 && status != AVERROR_EOF) {
        return std::unexpected(library_error_text(status));
    }
    return {};
}

std::expected<std::optional<BlockShape>, std::string> AudioDecoder::receive() {
    av_frame_unref(frame_.get());
    const int status = avcodec_receive_frame(codec_.get(), frame_.get());
    // EAGAIN (needs input) and EOF (drained) both give nothing. The caller sends another packet or
    // stops.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
        return std::nullopt;
    }
    if (status < 0) {
        return std::unexpected(library_error_text(status));
    }
    // A negative sample count is reported as zero frames.
    return BlockShape{frame_->sample_rate, frame_->ch_layout.nb_channels,
                      static_cast<std::uint64_t>(std::max(frame_->nb_samples, 0))};
}

std::expected<std::span<const float>, std::string> AudioDecoder::interleaved() {
    const AVFrame& frame = *frame_;
    const int channels = frame.ch_layout.nb_channels;
    if (channels <= 0 || frame.nb_samples <= 0) {
        return std::span<const float>();
    }
    std::span<const float> block;
    // Packed float is already interleaved in data[0] and is used in place, with no copy.
    if (frame.format == AV_SAMPLE_FMT_FLT) {
        block = {reinterpret_cast<const float*>(frame.data[0]),
                 static_cast<std::size_t>(frame.nb_samples) * static_cast<std::size_t>(channels)};
    } else {
        block = ZV_TRY(converted(channels));
    }
    const auto [first, count] = heard_frames(frame);
    // With 2 channels, offset 100 and count 874, the span starts at float 200 and is 1748 floats
    // long.
    return block.subspan(static_cast<std::size_t>(first) * static_cast<std::size_t>(channels),
                         static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
}

std::expected<std::span<const float>, std::string> AudioDecoder::converted(int channels) {
    const AVFrame& frame = *frame_;
    // The conversion context is kept and rebuilt only when the sample format or channel count
    // differs from the one it was built for.
    if (!converter_ || converter_format_ != frame.format || converter_channels_ != channels) {
        converter_.reset();
        OwnedLayout layout;
        if (!describe_layout(frame, layout)) {
            return std::unexpected(library_error_text(AVERROR(EINVAL)));
        }
        SwrContext* created = nullptr;
        // The same layout and rate are used for input and output, so the context only changes the
        // sample format to packed float.
        int status = swr_alloc_set_opts2(&created, &layout.layout, AV_SAMPLE_FMT_FLT, frame.sample_rate, &layout.layout,
                                         static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        // The context is adopted even when the status is negative, so anything it allocated is
        // freed.
        converter_.reset(created);
        if (status >= 0) {
            status = swr_init(converter_.get());
        }
        if (status < 0) {
            converter_.reset();
            return std::unexpected(library_error_text(status));
        }
        converter_format_ = frame.format;
        converter_channels_ = channels;
    }
    // samples_ is reused from block to block, so the returned span is valid only until the next
    // conversion.
    samples_.resize(static_cast<std::size_t>(frame.nb_samples) * static_cast<std::size_t>(channels));
    std::array<std::uint8_t*, 1> output{reinterpret_cast<std::uint8_t*>(samples_.data())};
    // extended_data holds one plane per channel for planar formats, or a single plane for packed
    // ones.
    const int count = swr_convert(converter_.get(), output.data(), frame.nb_samples,
                                  const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    // With no rate change, every input frame should come out. A shorter count is reported as
    // EINVAL, and a negative count with its own status.
    if (count != frame.nb_samples) {
        return std::unexpected(library_error_text(count < 0 ? count : AVERROR(EINVAL)));
    }
    return std::span<const float>(samples_);
}

}  // namespace zv::media
