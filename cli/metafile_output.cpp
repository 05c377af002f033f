#include "cli/metafile_output.h"

#include "cli/file_io.h"

namespace pic2cgm {

std::vector<std::uint8_t> ConvertedMetafileBytes(const std::vector<std::uint8_t>& metafile,
                                                 const ConvertOptions& options) {
    if (options.exact) return metafile;
    return metafile;
}

bool WriteConvertedMetafile(const std::vector<std::uint8_t>& metafile, const ConvertOptions& options,
                            const std::string& path, std::string& error) {
    return WriteWholeFile(path, ConvertedMetafileBytes(metafile, options), error);
}

}  // namespace pic2cgm
