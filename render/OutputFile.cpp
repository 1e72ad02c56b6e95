#include "OutputFile.h"

#include "RenderError.h"

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

fs::path pathOf (const juce::File& file) { return fs::path (file.getFullPathName().toStdString()); }

bool isFolder (const juce::File& file)
{
    std::error_code error;
    return fs::is_directory (fs::symlink_status (pathOf (file), error));
}
} // namespace

OutputFile::OutputFile (const juce::File& target)
    : temporary (target)
{
}

void OutputFile::commit() const
{
    // rename(2) itself refuses to put a file over a folder, and replaces a link, not what it names
    // (the framework's move deletes what is in the way first, an empty folder too).
    std::error_code error;
    fs::rename (pathOf (file()), pathOf (target()), error);

    if (error)
        throw RenderError { "cannot write " + target().getFullPathName(), RenderError::cannotWrite };
}

void OutputFile::checkTarget (const juce::File& target)
{
    if (isFolder (target))
        throw RenderError { target.getFullPathName() + " is a folder, not a file to write",
                            RenderError::badInput };
}

bool OutputFile::isInside (const juce::File& target, const juce::File& folder)
{
    std::error_code error;
    const auto root = fs::weakly_canonical (pathOf (folder), error);

    if (error)
        return false;

    const auto path = fs::weakly_canonical (pathOf (target), error);

    if (error)
        return false;

    const auto [rootEnd, pathAt] = std::mismatch (root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end() && pathAt != path.end();
}
