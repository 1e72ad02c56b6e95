#include "InputFile.h"

#include "RenderError.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace
{
[[noreturn]] void fail (const juce::String& message) { throw RenderError { message, RenderError::badInput }; }

juce::String kindOf (mode_t mode)
{
    if (S_ISDIR (mode))
        return "a folder";
#ifdef S_ISFIFO
    if (S_ISFIFO (mode))
        return "a FIFO";
#endif
#ifdef S_ISSOCK
    if (S_ISSOCK (mode))
        return "a socket";
#endif
    return "a device";
}
} // namespace

namespace InputFile
{
void check (const juce::File& file, const juce::String& option)
{
    const auto path = file.getFullPathName();
#ifdef _WIN32
    struct _stat64 info
    {
    };
    const auto failed = _wstat64 (path.toWideCharPointer(), &info) != 0;
#else
    struct stat info
    {
    };
    const auto failed = ::stat (path.toRawUTF8(), &info) != 0;
#endif

    if (failed)
        fail (option + ": cannot read " + path + ": " + juce::String (std::strerror (errno)));

    if (! S_ISREG (info.st_mode))
        fail (option + ": " + path + " is " + kindOf (info.st_mode) + ", not a file");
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
