/*
 * Tests the RAW preview module from fixture files built in memory: keeping RAW paths by extension,
 * choosing which embedded JPEG stream to use from a file's head bytes, reading that stream from
 * disk within a fixed scan window, probing files into JSON records, and extracting previews into a
 * destination folder with progress events. The fixtures place known JPEG streams at chosen offsets
 * in a TIFF-like body, so each expectation names the exact bytes that must come back. The camera
 * previews are encoded once and shared. The threaded tests take a one-thread run as the reference
 * and require every other thread count to give the same summary, events and written files.
 */
#include "imaging/raw_preview.hpp"

#include "core/file_fixtures.hpp"
#include "imaging/raw_fixtures.hpp"
#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zv::imaging {
namespace {

namespace fs = std::filesystem;
using raw_test::as_text;
using raw_test::Bytes;
using raw_test::noisy_jpeg;
using raw_test::Placed;
using raw_test::raw_like;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Used to place streams past the 12,582,912-byte scan window that the probe records report.
constexpr std::uint64_t kMiB = 1'048'576;

// The three pictures a camera embeds: an EXIF thumbnail, a screen preview and a large preview.
struct CameraPreviews {
    // The seeds differ so no two streams share bytes, and the sizes grow from thumbnail to large,
    // which the longest-stream tests rely on.
    Bytes thumbnail = noisy_jpeg(160, 120, 1);
    Bytes screen = noisy_jpeg(640, 480, 2);
    Bytes large = noisy_jpeg(1600, 1200, 3);
};

// A function-local static is built on the first call only, so the costly 1600 × 1200 noise encode
// happens once per test binary; its initialisation is thread-safe by the language rule, and
// callers only read it.
const CameraPreviews& previews() {
    static const CameraPreviews kMade;
    return kMade;
}

// Turns the file's text into bytes so it can be compared directly with the fixture streams.
Bytes bytes_of(const fs::path& file) {
    const std::string text = zv::test::read_file(file);
    return {text.begin(), text.end()};
}

class RawPreviewFiles : public ::testing::Test {
protected:
    // Writes under the temporary directory, with the bytes viewed as text without a copy, and
    // returns the full path for the call under test.
    fs::path write(std::string_view name, const Bytes& bytes) const { return dir_.write(name, as_text(bytes)); }

    zv::test::TempDir dir_;
};

// Expected: a case-insensitive match on the last extension only, for cr2, cr3, arw, dng, nef and
// gpr. "CR2" and ".NEF" have no extension as std::filesystem splits them, "h.CR2.bak" ends in
// .bak, and the name ending in invalid bytes matches nothing. The order of the survivors is kept.
TEST(KeepRawFiles, KeepsTheSixRawExtensionsInAnyCaseAndInOrder) {
    std::vector<fs::path> paths = {"/a/IMG_1.CR2", "/a/x.jpg",      "/a/b.cr3",    "/a/CR2",  "/a/c.Arw",
                                   "/a/d.dng",     "/a/e.NEF",      "/a/f.gpr",    "/a/.NEF", "/a/g.tiff",
                                   "/a/h.CR2.bak", "/a/i.\xff\xfe", "/a/j.nef.CR2"};
    // Filters the vector in place, so the expectation is the same vector with entries removed.
    keep_raw_files(paths);
    EXPECT_EQ(paths, (std::vector<fs::path>{"/a/IMG_1.CR2", "/a/b.cr3", "/a/c.Arw", "/a/d.dng", "/a/e.NEF", "/a/f.gpr",
                                            "/a/j.nef.CR2"}));
}

// The result nests two layers: the outer expected carries an error text, and the inner optional is
// empty when nothing is found. A found stream is given as its offset and length within the head.
TEST(ChooseRawPreview, TakesTheLongestStreamAndFallsBackWhenItDoesNotDecode) {
    const CameraPreviews& p = previews();
    const Bytes head = raw_like({{100, p.thumbnail}, {100'000, p.large}, {2'000'000, p.screen}});
    const auto chosen = choose_raw_preview(head);
    // Both layers are checked before the double dereference below, which would be undefined on an
    // empty layer.
    ASSERT_TRUE(chosen.has_value()) << chosen.error();
    ASSERT_TRUE(chosen->has_value());
    EXPECT_EQ(**chosen, (JpegSegment{100'000, p.large.size()}));

    // The longest stream's markers pass the scan but it does not decode: the next longest wins.
    const Bytes broken = raw_like(
        {{100, p.thumbnail}, {100'000, raw_test::undecodable_stream(p.large.size() + 10)}, {2'000'000, p.screen}});
    // The undecodable stream is 10 bytes longer than the large one, so it is tried first; the
    // screen preview at 2,000,000 wins over the thumbnail because it is the next longest.
    const auto fallback = choose_raw_preview(broken);
    ASSERT_TRUE(fallback.has_value()) << fallback.error();
    EXPECT_EQ(**fallback, (JpegSegment{2'000'000, p.screen.size()}));
}

// When every candidate fails to decode, the result is an error, not an empty optional; the message
// is the fixed prefix followed by one reason per stream, joined by " ; ".
TEST(ChooseRawPreview, NamesEveryDecodeFailureLongestFirstWhenNoStreamDecodes) {
    const Bytes head =
        raw_like({{100, raw_test::undecodable_stream(3000)}, {10'000, raw_test::undecodable_stream(5000)}});
    const auto chosen = choose_raw_preview(head);
    ASSERT_FALSE(chosen.has_value());
    EXPECT_THAT(chosen.error(), StartsWith("Aperçus JPEG détectés mais non qualifiés : "));
    // Safe to cut at the prefix length only because the line above has checked that the error
    // starts with that prefix.
    const std::string reasons = chosen.error().substr(kUnqualifiedPreviews.size());
    const auto separator = reasons.find(" ; ");
    ASSERT_NE(separator, std::string::npos) << reasons;
    EXPECT_FALSE(reasons.substr(0, separator).empty());
    // No second separator: the two streams give exactly two reasons.
    EXPECT_EQ(reasons.find(" ; ", separator + 3), std::string::npos);
}

// Each case must give "nothing found" and not an error. The cut stream loses its FF D9 end marker,
// the filler holds no FF byte to stand in for one, and 2,047 bytes is one byte under the smallest
// length taken.
TEST(ChooseRawPreview, FindsNothingWhereNoStreamIsWhole) {
    const CameraPreviews& p = previews();
    const Bytes cut(p.large.begin(), p.large.end() - 200);
    const struct {
        const char* what;
        Bytes head;
    } cases[] = {
        {"no stream at all", raw_like({}, 100'000)},
        {"a stream cut before its end marker", raw_like({{5000, cut}})},
        {"a stream whose header never reaches its scan", raw_like({{5000, raw_test::stream_without_scan(p.screen)}})},
        {"a stream shorter than 2,048 bytes", raw_like({{5000, raw_test::undecodable_stream(2047)}})},
    };
    for (const auto& c : cases) {
        const auto chosen = choose_raw_preview(c.head);
        ASSERT_TRUE(chosen.has_value()) << c.what << ": " << chosen.error();
        EXPECT_FALSE(chosen->has_value()) << c.what;
    }
}

// The IFD 1 pointer is varied while the stream stays at 300,000; the returned bytes must always be
// the large preview. In the wrapping case, 0xFFFF'FF00 + 0x200 = 0x1'0000'0100, which is 0x100
// once cut to 32 bits.
TEST_F(RawPreviewFiles, GivesTheEmbeddedStreamByteForByteWhateverTheDirectoryDeclares) {
    const CameraPreviews& p = previews();
    const std::uint32_t at = 300'000;
    const struct {
        const char* what;
        raw_test::DeclaredPreview declared;
    } cases[] = {
        {"a true pointer", {at, static_cast<std::uint32_t>(p.large.size())}},
        {"an offset past the file", {0x7FFF'0000, 4096}},
        {"an offset and length that wrap", {0xFFFF'FF00, 0x200}},
        {"a length past the file", {at, 0xFFFF'FFF0}},
    };
    for (const auto& c : cases) {
        const fs::path raw = write("IMG_0001.CR2", raw_like({{200, p.thumbnail}, {at, p.large}}, 0, c.declared));
        const auto found = find_raw_preview(raw);
        ASSERT_TRUE(found.has_value()) << c.what << ": " << found.error();
        ASSERT_TRUE(found->has_value()) << c.what;
        EXPECT_EQ(**found, p.large) << c.what;
        // Removed so that the next case writes a fresh file under the same name.
        fs::remove(raw);
    }
    // The same false pointers in a file without a stream: nothing found, nothing read past the end.
    const fs::path empty = write("vide.NEF", raw_like({}, 50'000, {0xFFFF'FF00, 0x200}));
    const auto nothing = find_raw_preview(empty);
    ASSERT_TRUE(nothing.has_value()) << nothing.error();
    EXPECT_FALSE(nothing->has_value());
}

// "beyond" starts at 13 MiB; "across" starts 1,000 bytes before the window ends, so its end marker
// lies outside; "inside" ends exactly on the window's last byte and must still be found.
TEST_F(RawPreviewFiles, LooksOnlyInTheFirstTwelveMebibytes) {
    const CameraPreviews& p = previews();
    const fs::path beyond = write("loin.ARW", raw_like({{13 * kMiB, p.screen}}, 14 * kMiB));
    const fs::path across = write("a_cheval.ARW", raw_like({{kRawScanWindowBytes - 1000, p.screen}}, 13 * kMiB));
    const fs::path inside =
        write("dedans.ARW", raw_like({{kRawScanWindowBytes - p.screen.size(), p.screen}}, 13 * kMiB));
    for (const fs::path& raw : {beyond, across}) {
        const auto found = find_raw_preview(raw);
        ASSERT_TRUE(found.has_value()) << found.error();
        EXPECT_FALSE(found->has_value()) << raw;
    }
    const auto last_bytes = find_raw_preview(inside);
    ASSERT_TRUE(last_bytes.has_value()) << last_bytes.error();
    ASSERT_TRUE(last_bytes->has_value());
    EXPECT_EQ(**last_bytes, p.screen);
}

// The 7 MiB camera layout puts the lossless sensor stream last, and it is the longest stream of
// all, yet the choice must be the preview at 0x4000. Choosing, reading and probing are checked on
// the same bytes.
TEST_F(RawPreviewFiles, FindsTheCameraPreviewThatOpensWithItsHuffmanTables) {
    const raw_test::CameraRaw camera;
    // Confirms that the fixture kept its little-endian TIFF header; the streams placed at 0x4000
    // and later do not overwrite it.
    ASSERT_EQ((Bytes{camera.file.begin(), camera.file.begin() + 4}), (Bytes{'I', 'I', 42, 0}));
    const auto chosen = choose_raw_preview(camera.file);
    ASSERT_TRUE(chosen.has_value()) << chosen.error();
    ASSERT_TRUE(chosen->has_value()) << "aucun flux trouvé";
    EXPECT_EQ(**chosen, (JpegSegment{raw_test::kCameraPreviewAt, camera.preview.size()}));

    const fs::path raw = write("IMG_0042.CR2", camera.file);
    const auto found = find_raw_preview(raw);
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ(**found, camera.preview);

    // A probe takes paths and returns one record per path, with a status text, a flag and an
    // optional error.
    const auto probes = probe_raw_previews({raw});
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].preview_status, "available");
    EXPECT_TRUE(probes[0].has_preview);
    EXPECT_EQ(probes[0].error, std::nullopt);
}

// Five paths: a good file, a file whose stream lies past the window, a file whose only stream does
// not decode, a symlink to the good file, and a path that does not exist. Each record depends only
// on its own file.
TEST_F(RawPreviewFiles, ProbesEachFileInOrderKeepingEachProblemToItself) {
    const CameraPreviews& p = previews();
    const fs::path good = write("a.CR2", raw_like({{1000, p.screen}}));
    const fs::path far = write("b.NEF", raw_like({{13 * kMiB, p.thumbnail}}));
    const fs::path broken = write("c.DNG", raw_like({{1000, raw_test::undecodable_stream(4000)}}));
    const fs::path link = dir_ / "d.CR2";
    fs::create_symlink(good, link);
    const fs::path missing = dir_ / "e.CR2";

    const auto probes = probe_raw_previews({good, far, broken, link, missing});
    ASSERT_EQ(probes.size(), 5u);
    // The record serialises with camelCase keys, the display form of the path and the scan window
    // size; an error-free record writes "error":null.
    EXPECT_EQ(json::write_record(probes[0]),
              R"({"path":")" + platform::display_path(good) + R"(","fileName":"a.CR2","sizeBytes":)" +
                  std::to_string(fs::file_size(good)) +
                  R"(,"hasPreview":true,"previewStatus":"available","error":null,"scanWindowBytes":12582912})");
    // A stream past the window counts as "not found", not as an error, and the size is still the
    // full file size.
    EXPECT_EQ(probes[1].preview_status, "not_found_in_window");
    EXPECT_FALSE(probes[1].has_preview);
    EXPECT_EQ(probes[1].error, std::nullopt);
    EXPECT_EQ(probes[1].size_bytes, fs::file_size(far));

    // Candidates that all fail: an error, but the file was measured.
    EXPECT_EQ(probes[2].preview_status, "error");
    EXPECT_THAT(probes[2].error.value_or(""), StartsWith(std::string(kUnqualifiedPreviews)));
    EXPECT_EQ(probes[2].size_bytes, fs::file_size(broken));

    // A link is refused, never followed; a missing file is an error of its own.
    for (const auto& refused : {probes[3], probes[4]}) {
        EXPECT_EQ(refused.preview_status, "error");
        EXPECT_FALSE(refused.has_preview);
        EXPECT_EQ(refused.size_bytes, 0u);
        EXPECT_TRUE(refused.error.has_value());
    }
    // The file name is that of the link itself, not of its target.
    EXPECT_EQ(probes[3].file_name, "d.CR2");
    EXPECT_TRUE(probe_raw_previews({}).empty());
}

class RawPreviewExtraction : public RawPreviewFiles {
protected:
    // Runs the extraction from source_ into the destination and records every progress payload
    // before handing it to on_progress_, which a test can set to act between events.
    std::expected<RawExtractionSummary, std::string> extract(const fs::path& destination) {
        return extract_raw_preview_files(source_, destination, [this](const records::ProgressPayload& payload) {
            heard_.push_back(payload);
            if (on_progress_) on_progress_(payload);
        });
    }

    // Nothing here creates the folder: it exists only once a test writes a file into it or creates
    // it.
    fs::path source_ = dir_ / "cartes";
    std::vector<records::ProgressPayload> heard_;
    std::function<void(const records::ProgressPayload&)> on_progress_;
};

// Four RAW files are counted and notes.txt is not: two previews are written, sans.ARW has its
// stream past the window, and casse.DNG fails to decode. IMG_0001.jpg is taken, so the CR2 goes to
// _1 and the NEF under sous goes to _2, which shows the CR2 is walked first.
TEST_F(RawPreviewExtraction, WritesEachPreviewUnderAFreeNameAndCountsEveryFile) {
    const CameraPreviews& p = previews();
    const Bytes cr2 = raw_like({{200, p.thumbnail}, {100'000, p.large}});
    write("cartes/IMG_0001.CR2", cr2);
    write("cartes/sous/IMG_0001.NEF", raw_like({{500, p.screen}}));
    write("cartes/sans.ARW", raw_like({{13 * kMiB, p.thumbnail}}));
    write("cartes/casse.DNG", raw_like({{500, raw_test::undecodable_stream(4000)}}));
    dir_.write("cartes/notes.txt", "pas un RAW");
    const fs::path out = dir_ / "apercus" / "jour";
    // A preview of that name is already there: it is never replaced.
    dir_.write("apercus/jour/IMG_0001.jpg", "déjà là");

    const auto summary = extract(out);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ(summary->dest_dir, platform::display_path(out));
    EXPECT_EQ(summary->total, 4u);
    EXPECT_EQ(summary->extracted, 2u);
    EXPECT_EQ(summary->no_preview, 1u);
    EXPECT_EQ(summary->failed, 1u);
    ASSERT_EQ(summary->errors.size(), 1u);
    const records::ExportIssue& issue = summary->errors[0];
    // An issue carries a code, the source path (repeated as path) and the target the preview would
    // have had.
    EXPECT_EQ(issue.code, "PREVIEW_READ_FAILED");
    EXPECT_EQ(issue.source, platform::display_path(source_ / "casse.DNG"));
    EXPECT_EQ(issue.path, issue.source);
    EXPECT_EQ(issue.target, platform::display_path(out / "casse.jpg"));
    EXPECT_THAT(issue.message, StartsWith(std::string(kUnqualifiedPreviews)));

    EXPECT_EQ(zv::test::read_file(out / "IMG_0001.jpg"), "déjà là");
    EXPECT_EQ(bytes_of(out / "IMG_0001_1.jpg"), p.large);
    EXPECT_EQ(bytes_of(out / "IMG_0001_2.jpg"), p.screen);
    EXPECT_FALSE(fs::exists(out / "casse.jpg"));
    EXPECT_FALSE(fs::exists(out / "sans.jpg"));
    // The source file must be left byte for byte as it was.
    EXPECT_EQ(bytes_of(source_ / "IMG_0001.CR2"), cr2);

    // One event per file, each giving the files done so far, the total and the stem about to be
    // read, then a closing event with an empty name: 4 + 1 = 5.
    ASSERT_EQ(heard_.size(), 5u);
    EXPECT_EQ(heard_.front(), (records::ProgressPayload{0, 4, "IMG_0001"}));
    EXPECT_EQ(heard_.back(), (records::ProgressPayload{4, 4, ""}));
}

TEST_F(RawPreviewExtraction, WritesTheCameraPreviewThatOpensWithItsHuffmanTables) {
    const raw_test::CameraRaw camera;
    write("cartes/IMG_0042.CR2", camera.file);
    const auto summary = extract(dir_ / "apercus");
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ(summary->extracted, 1u);
    EXPECT_EQ(summary->no_preview, 0u);
    EXPECT_TRUE(summary->errors.empty());
    EXPECT_EQ(bytes_of(dir_ / "apercus" / "IMG_0042.jpg"), camera.preview);
}

// Refused: the source itself, a folder inside it, its parent, and a path under "CARTES", which
// differs only in case, so the test expects case to be ignored here. The check must come before
// the destination is created and before any progress event.
TEST_F(RawPreviewExtraction, RefusesADestinationInsideOrAroundTheSourceBeforeWritingAnything) {
    write("cartes/IMG_0001.CR2", raw_like({{500, previews().screen}}));
    for (const fs::path& destination : {source_, source_ / "apercus", dir_.path(), fs::path(dir_ / "CARTES" / "x")}) {
        const auto summary = extract(destination);
        ASSERT_FALSE(summary.has_value()) << destination;
        EXPECT_EQ(summary.error(), "DEST_EQUALS_SOURCE") << destination;
    }
    EXPECT_FALSE(fs::exists(source_ / "apercus"));
    EXPECT_TRUE(heard_.empty());
}

// Even with no file to read, the destination is created and the closing event {0, 0, ""} is sent.
TEST_F(RawPreviewExtraction, AnEmptySourceTellsOnlyTheEnd) {
    fs::create_directories(source_);
    const auto summary = extract(dir_ / "sortie");
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ(summary->total, 0u);
    EXPECT_TRUE(fs::is_directory(dir_ / "sortie"));
    EXPECT_EQ(heard_, (std::vector<records::ProgressPayload>{{0, 0, ""}}));
}

// A directory symlink inside the source leaves the inventory incomplete; the whole run is refused,
// so even the readable CR2 gets no preview.
TEST_F(RawPreviewExtraction, AnIncompleteInventoryWritesNothing) {
    write("cartes/IMG_0001.CR2", raw_like({{500, previews().screen}}));
    fs::create_directories(dir_ / "ailleurs");
    fs::create_directory_symlink(dir_ / "ailleurs", source_ / "lien");
    const auto summary = extract(dir_ / "sortie");
    ASSERT_FALSE(summary.has_value());
    EXPECT_THAT(summary.error(), StartsWith("Inventaire incomplet : "));
    EXPECT_FALSE(fs::exists(dir_ / "sortie" / "IMG_0001.jpg"));
}

TEST_F(RawPreviewExtraction, AFileReplacedDuringTheRunIsReadAsItIsWhenOpened) {
    const CameraPreviews& p = previews();
    write("cartes/a.CR2", raw_like({{500, p.screen}}));
    write("cartes/b.CR2", raw_like({{500, p.screen}}));
    write("ailleurs/secret.CR2", raw_like({{500, p.large}}));
    write("remplacant.CR2", raw_like({{700, p.thumbnail}}));
    // Just before each file is read, it is swapped: a for another RAW file, b for a link.
    on_progress_ = [&](const records::ProgressPayload& payload) {
        if (payload.current_name == "a") fs::rename(dir_ / "remplacant.CR2", source_ / "a.CR2");
        if (payload.current_name == "b") {
            fs::remove(source_ / "b.CR2");
            fs::create_symlink(dir_ / "ailleurs" / "secret.CR2", source_ / "b.CR2");
        }
    };
    const fs::path out = dir_ / "sortie";
    const auto summary = extract(out);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ(bytes_of(out / "a.jpg"), p.thumbnail);
    EXPECT_EQ(summary->extracted, 1u);
    ASSERT_EQ(summary->errors.size(), 1u);
    EXPECT_EQ(summary->errors[0].code, "PREVIEW_READ_FAILED");
    EXPECT_FALSE(fs::exists(out / "b.jpg"));
}

TEST_F(RawPreviewExtraction, KeepsTheIssuesInTheOrderOfTheFilesAcrossTheWrittenGroups) {
    const Bytes preview = raw_like({{500, previews().screen}});
    // The first file's preview name is taken and its numbered variant is longer than a name may be:
    // its write fails when its group is written, after the second file's search failed.
    const std::string longest(251, 'a');
    write("cartes/" + longest + ".CR2", preview);
    write("cartes/b.CR2", raw_like({{500, raw_test::undecodable_stream(4000)}}));
    // Twenty more files make the run span several write groups, so the order of the issues is
    // checked across group boundaries.
    constexpr int more_files = 20;  // more previews than one group writes
    for (int i = 0; i < more_files; ++i) {
        write("cartes/c" + std::to_string(100 + i) + ".CR2", preview);
    }
    const fs::path out = dir_ / "sortie";
    dir_.write("sortie/" + longest + ".jpg", "déjà là");

    const auto summary = extract(out);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ(summary->total, more_files + 2u);
    EXPECT_EQ(summary->extracted, more_files + 0u);
    ASSERT_EQ(summary->errors.size(), 2u);
    // The first file's write failure comes first although b's read failed earlier in time: issues
    // follow the walk order of the files, not the order in which they happen.
    EXPECT_EQ(summary->errors[0].code, "EXPORT_FAILED");
    EXPECT_EQ(summary->errors[0].target, platform::display_path(out / (longest + ".jpg")));
    EXPECT_EQ(summary->errors[1].code, "PREVIEW_READ_FAILED");
    EXPECT_EQ(summary->errors[1].source, platform::display_path(source_ / "b.CR2"));
    EXPECT_EQ(zv::test::read_file(out / (longest + ".jpg")), "déjà là");
    for (int i = 0; i < more_files; ++i) {
        EXPECT_EQ(bytes_of(out / ("c" + std::to_string(100 + i) + ".jpg")), previews().screen) << i;
    }
    // A failed write must leave no temporary file in the destination.
    EXPECT_TRUE(zv::test::temporary_leftovers(out).empty());
    // 22 files and the closing event; "done" rises by one at each event.
    ASSERT_EQ(heard_.size(), more_files + 3u);
    for (std::size_t i = 0; i < heard_.size(); ++i) {
        EXPECT_EQ(heard_[i].done, i);
    }
}

// Everything an extraction tells and leaves behind: its summary, its events, and every file of its
// destination with a fingerprint of its bytes (a difference shows as a name, not as pictures).
struct ExtractionRun {
    // The summary is moved in from a successful run and is left default-built otherwise.
    RawExtractionSummary summary;
    std::vector<records::ProgressPayload> heard;
    // Maps each destination file name to the hash of its bytes.
    std::map<std::string, std::size_t> written;
};

// std::hash values are compared only within one process, where equal bytes always give equal
// values.
std::size_t fingerprint(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// A card and what its destination already holds, made afresh before each run.
struct ThreadedCard {
    std::string name;
    // Paths relative to the source folder, with the bytes each file holds.
    std::vector<std::pair<std::string, Bytes>> raws;
    // Destination file names with the text placed there before the run.
    std::vector<std::pair<std::string, std::string>> already_there;
};

// In the mixed card, i / 10 picks the folder (jour0 to jour2) and its preview, and i % 10 picks
// the stem IMG_1000 to IMG_1009.
std::vector<ThreadedCard> threaded_cards() {
    const CameraPreviews& p = previews();
    // Each folder its own preview, so that a name given to the wrong folder's file shows.
    const std::vector<Bytes> by_folder = {raw_like({{500, p.screen}}), raw_like({{300, p.thumbnail}}),
                                          raw_like({{700, p.large}})};
    ThreadedCard mixed{"more files than threads, stems shared across folders, a corrupt one in the middle", {}, {}};
    for (std::size_t i = 0; i < 30; ++i) {
        // Three folders whose files share their stems: every name but the first is a numbered one.
        const std::string stem = "IMG_" + std::to_string(1000 + i % 10);
        mixed.raws.emplace_back("jour" + std::to_string(i / 10) + "/" + stem + ".CR2", by_folder[i / 10]);
    }
    // Index 14 is jour1/IMG_1004.CR2 (14 / 10 = 1, 14 % 10 = 4); its only stream does not decode.
    mixed.raws[14].second = raw_like({{500, raw_test::undecodable_stream(6000)}});
    // Index 21 is jour2/IMG_1001.CR2, whose stream lies past the window.
    mixed.raws[21].second = raw_like({{13 * kMiB, p.thumbnail}});
    mixed.already_there = {{"IMG_1003.jpg", "déjà là"}, {"IMG_1004_1.jpg", "déjà là aussi"}};
    ThreadedCard corrupt_only{"a lone corrupt file", {{"IMG_0001.NEF", raw_like({{900, p.thumbnail}})}}, {}};
    // The stream starts at 900, so the flipped byte is 100 bytes into it.
    corrupt_only.raws[0].second[1000] ^= 0xFF;  // inside its only stream
    corrupt_only.raws.emplace_back("IMG_0002.NEF", raw_like({{500, raw_test::undecodable_stream(5000)}}));
    return {mixed, corrupt_only};
}

class RawPreviewThreads : public RawPreviewFiles {
protected:
    // Rebuilds the source and the destination from scratch so that every run starts from the same
    // files, then gathers the summary, the events and a fingerprint of every file in the
    // destination.
    ExtractionRun run_with(const ThreadedCard& card, std::size_t threads) {
        std::error_code ignored;
        // The error_code overload keeps the first run, when neither folder exists yet, from
        // throwing.
        fs::remove_all(dir_ / "cartes", ignored);
        fs::remove_all(dir_ / "sortie", ignored);
        for (const auto& [name, bytes] : card.raws) {
            write("cartes/" + name, bytes);
        }
        for (const auto& [name, text] : card.already_there) {
            dir_.write("sortie/" + name, text);
        }
        ExtractionRun run;
        auto summary = extract_raw_preview_files(
            dir_ / "cartes", dir_ / "sortie",
            [&run](const records::ProgressPayload& payload) { run.heard.push_back(payload); }, threads);
        // EXPECT and not ASSERT, because gtest allows ASSERT only in functions that return void.
        EXPECT_TRUE(summary.has_value()) << summary.error();
        if (summary) {
            run.summary = std::move(*summary);
        }
        for (const auto& entry : fs::directory_iterator(dir_ / "sortie")) {
            run.written[entry.path().filename().string()] = fingerprint(zv::test::read_file(entry.path()));
        }
        return run;
    }
};

TEST_F(RawPreviewThreads, AllCoresWriteWhatOneThreadWritesAndTellItInTheSameOrder) {
    for (const ThreadedCard& card : threaded_cards()) {
        const ExtractionRun alone = run_with(card, 1);
        ASSERT_EQ(alone.heard.size(), card.raws.size() + 1) << card.name;
        // The thread counts include 64, more than either card has files, so some threads get
        // nothing to do.
        for (const std::size_t threads : {std::size_t{2}, raw_search_threads(), std::size_t{64}}) {
            const ExtractionRun together = run_with(card, threads);
            EXPECT_EQ(together.summary, alone.summary) << card.name << " on " << threads;
            EXPECT_EQ(together.heard, alone.heard) << card.name << " on " << threads;
            EXPECT_EQ(together.written, alone.written) << card.name << " on " << threads;
        }
    }
}

// 30 files: 28 written, jour2/IMG_1001 with no preview, and jour1/IMG_1004 as the only issue. Its
// target is the plain IMG_1004.jpg.
TEST_F(RawPreviewThreads, TheCorruptFileInTheMiddleIsTheOnlyIssueWhateverTheThreads) {
    const ThreadedCard card = threaded_cards()[0];
    for (const std::size_t threads : {std::size_t{1}, raw_search_threads()}) {
        const ExtractionRun run = run_with(card, threads);
        EXPECT_EQ(run.summary.total, 30u);
        EXPECT_EQ(run.summary.extracted, 28u);
        EXPECT_EQ(run.summary.no_preview, 1u);
        ASSERT_EQ(run.summary.errors.size(), 1u) << threads;
        const records::ExportIssue& issue = run.summary.errors[0];
        EXPECT_EQ(issue.code, "PREVIEW_READ_FAILED");
        EXPECT_EQ(issue.source, platform::display_path(dir_ / "cartes" / "jour1" / "IMG_1004.CR2"));
        EXPECT_EQ(issue.target, platform::display_path(dir_ / "sortie" / "IMG_1004.jpg"));
        EXPECT_THAT(issue.message, StartsWith(std::string(kUnqualifiedPreviews)));
        // The files are named in the order of the walk: the first folder's take the plain names.
        EXPECT_EQ(run.written.at("IMG_1003.jpg"), fingerprint("déjà là"));
        EXPECT_EQ(run.written.at("IMG_1003_1.jpg"), fingerprint(as_text(previews().screen)));
        EXPECT_EQ(run.written.at("IMG_1004_1.jpg"), fingerprint("déjà là aussi"));
        EXPECT_EQ(run.written.at("IMG_1004_2.jpg"), fingerprint(as_text(previews().large)));
        EXPECT_EQ(run.written.at("IMG_1000.jpg"), fingerprint(as_text(previews().screen)));
        EXPECT_EQ(run.written.at("IMG_1000_1.jpg"), fingerprint(as_text(previews().thumbnail)));
        EXPECT_EQ(run.written.at("IMG_1000_2.jpg"), fingerprint(as_text(previews().large)));
        // The 28 previews written plus the 2 files placed before the run.
        EXPECT_EQ(run.written.size(), 28u + 2u);
    }
}

TEST_F(RawPreviewThreads, ProbesOnEveryCoreAreTheProbesOfOneThread) {
    const ThreadedCard card = threaded_cards()[0];
    std::vector<fs::path> raws;
    for (const auto& [name, bytes] : card.raws) {
        // These files are written directly under the temporary directory; probing takes paths and
        // does not need the source folder.
        raws.push_back(write(name, bytes));
    }
    raws.push_back(dir_ / "absent.CR2");
    const auto alone = probe_raw_previews(raws, 1);
    // Records compare equal only when they come in path order with the same contents, whatever the
    // thread count.
    EXPECT_EQ(probe_raw_previews(raws, raw_search_threads()), alone);
    EXPECT_EQ(probe_raw_previews(raws, 64), alone);
    EXPECT_EQ(alone[14].preview_status, "error");
    EXPECT_EQ(alone[21].preview_status, "not_found_in_window");
    EXPECT_EQ(alone.back().preview_status, "error");
}

// The last extension is replaced by "jpg"; an empty file name gives "sans_nom.jpg".
TEST(RawPreviewName, IsTheStemAndJpg) {
    EXPECT_EQ(raw_preview_name("/c/IMG_0001.CR2"), "IMG_0001.jpg");
    EXPECT_EQ(raw_preview_name("/c/mariage.jour.NEF"), "mariage.jour.jpg");
    // The literal is split because "\xffa" would be read as a single hex escape taking the 'a';
    // the invalid byte comes back as U+FFFD, EF BF BD in UTF-8.
    EXPECT_EQ(raw_preview_name("/c/\xff"
                               "a.CR2"),
              "\xEF\xBF\xBD"
              "a.jpg");
    EXPECT_EQ(raw_preview_name("/c/"), "sans_nom.jpg");
}

}  // namespace
}  // namespace zv::imaging
