#pragma once

// The audio platform, on FFmpeg's libavformat, libavcodec and libswresample. A container is probed
// only among the MP4/MOV, MP3 and ADTS AAC demuxers and read only through a ByteSource (it can open
// no other file); only the AAC, MP3, ALAC and PCM decoders can be created. Every FFmpeg object is
// owned here and freed with its owner.

#include "media/byte_source.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;
}

namespace zv::media {

struct AvDeleter {
    void operator()(AVCodecContext* context) const noexcept;
    void operator()(AVFormatContext* context) const noexcept;
    void operator()(AVFrame* frame) const noexcept;
    void operator()(AVIOContext* context) const noexcept;
    void operator()(AVPacket* packet) const noexcept;
    void operator()(SwrContext* context) const noexcept;
};

template <class T>
using AvPointer = std::unique_ptr<T, AvDeleter>;

// The size of the buffer through which the demuxer reads the bytes.
inline constexpr int kReadBufferBytes = 64 * 1024;

// The largest block FFmpeg may allocate at once in this process, set before its first use (the
// library holds the cap process-wide; this layer is its only user). What reading sound needs at
// once is far below: the demuxer's read buffer, one packet and one decoded block (kilobytes for
// AAC, MP3 and ALAC, a few megabytes at most for PCM), and the index tables of a long film (twelve
// hours of 60 frames a second are 2.6 million samples, about 60 MiB of index entries in the largest
// table). Even a decoded picture would fit: the library gives each plane its own block, and one
// plane of an 8K frame with 16-bit samples is 64 MiB. What asks for more comes from a hostile or
// damaged file (a table that claims hundreds of millions of entries in a few bytes): the allocation
// fails, and so does the reading, with the text it gives for any damaged file, instead of reserving
// gigabytes.
inline constexpr std::size_t kLargestLibraryBlock = std::size_t{256} * 1024 * 1024;

// The track to analyse, as its container declares it.
struct AudioTrack {
    int index = 0;
    int sample_rate = 0;                           // 0 when none is declared
    std::optional<std::uint64_t> declared_frames;  // the container's own count of the track's frames
};

// One packet of the container, owned.
class Packet {
public:
    Packet();
    AVPacket* get() const noexcept { return packet_.get(); }
    int track() const noexcept;

private:
    AvPointer<AVPacket> packet_;
};

enum class PacketRead { packet, end };

// What the reading owes to the bytes, shared with FFmpeg's read and seek callbacks.
struct StreamBridge;

class AudioContainer {
public:
    // Probes the container, helped by the file's extension ("" for none). The error is the library's
    // text.
    static std::expected<AudioContainer, std::string> open(ByteSource& source, std::string_view extension_hint);

    AudioContainer(AudioContainer&&) noexcept;
    AudioContainer& operator=(AudioContainer&&) noexcept;
    ~AudioContainer();

    // The first track, in the container's order, that carries sound. MP3 and ADTS streams declare
    // their rate in each frame rather than in a header: the first frames are read for it (and kept
    // for read_packet). From then on the other tracks are skipped, not read.
    std::optional<AudioTrack> first_audio_track();

    // The next packet. `end` at the end of the bytes, also when the end cuts a packet short; any
    // other failure is the reader's error text.
    std::expected<PacketRead, std::string> read_packet(Packet& packet);

private:
    friend class AudioDecoder;
    AudioContainer();

    std::unique_ptr<StreamBridge> bridge_;  // outlives the two below
    AvPointer<AVIOContext> io_;
    AvPointer<AVFormatContext> format_;
};

// What a decoded block holds before it is copied.
struct BlockShape {
    int sample_rate = 0;
    int channels = 0;
    std::uint64_t frames = 0;  // as decoded, priming and padding included
};

class AudioDecoder {
public:
    // The decoder of the track's codec; refused for a codec outside AAC, MP3, ALAC and PCM. The error
    // is the library's text.
    static std::expected<AudioDecoder, std::string> open(const AudioContainer& container, const AudioTrack& track);

    // Hands a packet to the decoder; without a packet, tells it that the stream has ended so that it
    // gives out what it still holds.
    std::expected<void, std::string> send(const Packet* packet);

    // The next decoded block; nothing when the decoder needs another packet or has ended.
    std::expected<std::optional<BlockShape>, std::string> receive();

    // The samples of the block last received, interleaved, as 32-bit floats of full scale 1.0,
    // without the codec's priming and padding. Valid until the next receive.
    std::expected<std::span<const float>, std::string> interleaved();

private:
    AudioDecoder() = default;
    std::expected<std::span<const float>, std::string> converted(int channels);

    AvPointer<AVCodecContext> codec_;
    AvPointer<AVFrame> frame_;
    AvPointer<SwrContext> converter_;
    int converter_format_ = -1;
    int converter_channels_ = 0;
    std::vector<float> samples_;
};

}  // namespace zv::media
