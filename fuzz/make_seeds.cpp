// Writes the starting corpus of every fuzz target into one folder per target: a few sound inputs
// made by the program's own writers and the tests' picture fixtures, so that the fuzzer starts from
// the shapes each reader accepts instead of guessing them. Nothing of it is kept in the repository.
//
//   fuzz_seeds <folder>

#include "imaging/jpeg_segments.hpp"
#include "imaging/picture_fixtures.hpp"
#include "imaging/raw_fixtures.hpp"
#include "json/record.hpp"
#include "records/backup_manifest.hpp"
#include "records/journal_event.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fixtures = zv::imaging::test;
using Bytes = fixtures::Bytes;

class SeedFolder {
public:
    SeedFolder(const std::filesystem::path& root, const std::string& target) : folder_(root / target) {
        std::filesystem::create_directories(folder_);
    }

    void add(const std::string& bytes) { add(Bytes(bytes.begin(), bytes.end())); }
    void add(const Bytes& bytes) {
        std::ofstream out(folder_ / ("seed-" + std::to_string(count_++)), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path folder_;
    int count_ = 0;
};

const std::vector<std::string>& json_texts() {
    static const std::vector<std::string> texts = {
        R"({"a":[1,-2.5e3,true,false,null,"\u00e9\ud83d\ude00"],"b":{"c":{}}})",
        R"(["x",[[[]]],{"k":"v","l":0}])",
        R"({"names":["a","b"],"chapters":[{"title":"Cérémonie","photos":12}],"markers":[]})",
        R"({"studioName":"Atelier","language":"fr","theme":"dark"})",
        " 12345678901234567890 ",
    };
    return texts;
}

zv::records::JournalEvent journal_event() {
    return {1,
            "op-1",
            7,
            "moved",
            "/carte/DCIM/a.jpg",
            "/archives/2025/a.jpg",
            std::string(64, 'a'),
            "2025-06-21T10:00:00Z"};
}

std::string manifest() {
    const zv::records::Manifest manifest{1,
                                         "2025-06-21T10:00:00+02:00",
                                         4,
                                         std::string(64, 'b'),
                                         {{"/q/a/journal.jsonl", "journal-0.jsonl", std::string(64, 'c')}}};
    return zv::json::write_record(manifest);
}

Bytes jpeg_with_exif() {
    fixtures::JpegFixture fixture;
    fixture.width = 24;
    fixture.height = 16;
    fixture.samples = fixtures::solid_picture(24, 16, 200, 120, 40).rgb;
    fixture.exif = fixtures::exif_orientation_block(6);
    return fixtures::make_jpeg(fixture);
}

// A RAW file's shape: a header, then a preview long enough to be a candidate, then more bytes.
Bytes raw_with_preview() {
    Bytes raw(512, 0x2A);
    const Bytes preview = fixtures::make_jpeg(fixtures::solid_picture(96, 64, 10, 90, 200), 100);
    raw.insert(raw.end(), preview.begin(), preview.end());
    raw.insert(raw.end(), 256, 0x00);
    return raw;
}

// A RAW file laid out as cameras write it: its preview and thumbnail open with their Huffman tables
// (FF D8 FF C4), and a lossless stream of sensor data follows them.
Bytes camera_raw() {
    namespace raw = zv::imaging::raw_test;
    const Bytes preview = raw::huffman_tables_first(raw::noisy_jpeg(96, 64, 1));
    const Bytes thumbnail = raw::huffman_tables_first(raw::noisy_jpeg(48, 32, 2));
    const std::uint64_t thumbnail_at = 128 + preview.size();
    return raw::raw_like(
        {{128, preview}, {thumbnail_at, thumbnail}, {thumbnail_at + thumbnail.size() + 16, raw::sensor_stream(3000)}});
}

// A picture that carries a profile whose colour table claims far more memory than its bytes hold.
Bytes jpeg_with_hostile_profile(std::uint8_t grid, std::uint8_t outputs) {
    fixtures::JpegFixture fixture;
    fixture.width = 8;
    fixture.height = 8;
    fixture.samples = fixtures::solid_picture(8, 8, 100, 150, 200).rgb;
    fixture.icc = fixtures::profile_claiming_a_table(grid, outputs);
    return fixtures::make_jpeg(fixture);
}

Bytes tiff(bool big_endian) {
    fixtures::TiffFixture fixture;
    fixture.width = 8;
    fixture.height = 6;
    fixture.samples.assign(8 * 6 * 3, 128);
    fixture.orientation = 3;
    fixture.big_endian = big_endian;
    return fixtures::make_tiff(fixture);
}

Bytes png() { return fixtures::make_png(fixtures::solid_picture(10, 7, 1, 2, 3)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    SeedFolder json_text(root, "json_text");
    SeedFolder json_records(root, "json_records");
    for (const auto& text : json_texts()) {
        json_text.add(text);
        json_records.add(text);
    }
    SeedFolder(root, "journal_event").add(zv::records::write_journal_event(journal_event()));
    SeedFolder(root, "backup_manifest").add(manifest());
    SeedFolder exif(root, "exif_ifd");
    exif.add(fixtures::exif_orientation_block(1));
    exif.add(fixtures::exif_orientation_block(8, true));
    SeedFolder exif_record(root, "exif_record");
    exif_record.add(jpeg_with_exif());
    exif_record.add(fixtures::exif_orientation_block(6));
    exif_record.add(png());
    SeedFolder jpeg_segments(root, "jpeg_segments");
    SeedFolder raw_preview(root, "raw_preview");
    for (const Bytes& raw : {raw_with_preview(), camera_raw()}) {
        jpeg_segments.add(raw);
        raw_preview.add(raw);
    }
    SeedFolder tiff_header(root, "tiff_header");
    SeedFolder decode(root, "decode");
    for (const Bytes& picture : {tiff(false), tiff(true)}) {
        tiff_header.add(picture);
        decode.add(picture);
    }
    decode.add(jpeg_with_exif());
    decode.add(png());
    decode.add(fixtures::png_claiming_two_gib("zTXt"));
    decode.add(jpeg_with_hostile_profile(255, 15));  // past the decoder's own limit
    decode.add(jpeg_with_hostile_profile(217, 5));   // within it
    const Bytes raw = camera_raw();
    const auto camera_preview = zv::imaging::find_jpeg_segments(raw);
    if (!camera_preview.empty()) {
        decode.add(Bytes(
            raw.begin() + static_cast<std::ptrdiff_t>(camera_preview.front().offset),
            raw.begin() + static_cast<std::ptrdiff_t>(camera_preview.front().offset + camera_preview.front().length)));
    }
    return 0;
}
