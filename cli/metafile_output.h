// How the tool writes a converted metafile: the one place that chooses the
// form of the bytes that convert puts into its output file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pic2cgm {

struct ConvertOptions {
    // Write the metafile exactly as the filter produced it.
    bool exact = false;
};

// The bytes convert writes for a metafile the filter produced. For now
// both forms are the filter's own bytes.
std::vector<std::uint8_t> ConvertedMetafileBytes(const std::vector<std::uint8_t>& metafile,
                                                 const ConvertOptions& options);

// Writes the converted form of `metafile` to path. False with a reason
// when it cannot; nothing is left at path then.
bool WriteConvertedMetafile(const std::vector<std::uint8_t>& metafile, const ConvertOptions& options,
                            const std::string& path, std::string& error);

}  // namespace pic2cgm
