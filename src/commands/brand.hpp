#pragma once

// `analyze_brand`: how closely each picture of a folder keeps the studio's look. Every picture's
// colour traits are measured and compared with the brand's target profile; the pictures come back
// ranked from the closest to the farthest. Nothing is written and the catalogue is not read.

#include "commands/long_command_runner.hpp"
#include "commands/tool_support.hpp"
#include "db/operations.hpp"
#include "records/tool_args.hpp"
#include "records/tool_results.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace zv::commands {

// 100 minus a quarter of the summed distances between the picture's four traits and the profile's,
// kept within 0-100 and rounded halves away from zero. Profile values are taken whole, however far
// beyond the traits' scale: a distance never wraps around.
std::uint32_t brand_score(const records::ImageTraits& traits, const records::BrandProfile& profile);

// The measuring loop, in listing order (not ranked), telling "brand://progress" through `progress`.
// A picture that cannot be read, decoded or measured ends it with "Analyse impossible : {path}".
std::expected<std::vector<records::BrandEntry>, std::string> measure_folder_brand(const std::filesystem::path& folder,
                                                                                  const records::BrandProfile& profile,
                                                                                  const ProgressSink& progress,
                                                                                  MeasuringOptions options = {});

// "Le dossier n'existe pas" unless the folder exists, then the loop in the blocking pool, then a
// stable ranking by brand score, highest first.
LongOutcome<std::vector<records::BrandEntry>> analyze_brand(LongCommandCall& call, const std::string& folder,
                                                            const records::BrandProfile& profile);

}  // namespace zv::commands
