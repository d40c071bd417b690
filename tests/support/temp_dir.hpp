#pragma once

#include <filesystem>
#include <string>
#include <vector>
#include <string_view>

namespace zv::test {

// A path of UTF-8 text, as the tests spell names: on Windows a plain narrow string would be read in
// the ANSI code page instead; on Linux the bytes are kept as they are.
inline std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end of
// the test. Fixtures are built inside it on real disk.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / utf8_path(name); }

    // Writes a file (creating its parent folders) and returns its path.
    std::filesystem::path write(std::string_view relative, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& file);

// The lines of a text file, without their line ends.
std::vector<std::string> read_lines(const std::filesystem::path& file);

}  // namespace zv::test
