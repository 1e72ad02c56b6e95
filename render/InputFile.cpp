#include "InputFile.h"

#include "NativePath.h"
#include "RenderError.h"

namespace
{
[[noreturn]] void fail (const juce::String& message) { throw RenderError { message, RenderError::badInput }; }
} // namespace

namespace InputFile
{
void check (const juce::File& file, const juce::String& option)
{
    std::error_code error;
    const auto type = std::filesystem::status (NativePath::of (file), error).type();

    if (error)
        fail (option + ": cannot read " + file.getFullPathName() + ": " + juce::String (error.message()));

    if (type != std::filesystem::file_type::regular)
        fail (option + ": " + file.getFullPathName() + " is " + NativePath::kindOf (type) + ", not a file");
}

juce::MemoryBlock read (const juce::File& file, const juce::String& option, juce::int64 limit,
                        const juce::String& limitText)
{
    check (file, option);

    if (file.getSize() > limit)
        fail (option + ": " + file.getFullPathName() + " is longer than " + limitText);

    juce::FileInputStream in (file);

    if (! in.openedOk())
        fail (option + ": cannot read " + file.getFullPathName() + ": " + in.getStatus().getErrorMessage());

    juce::MemoryBlock block;
    const auto got = in.readIntoMemoryBlock (block, (size_t) limit + 1);

    if ((juce::int64) got > limit)
        fail (option + ": " + file.getFullPathName() + " is longer than " + limitText);

    if (in.getStatus().failed())
        fail (option + ": cannot read " + file.getFullPathName() + ": " + in.getStatus().getErrorMessage());

    return block;
}
} // namespace InputFile
