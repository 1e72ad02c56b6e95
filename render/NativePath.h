#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>

// A framework file as the system's own path (UTF-16 on Windows: a narrow string there is read in the
// ANSI code page), and what a file type is called in a message.
namespace NativePath
{
inline std::filesystem::path of (const juce::File& file)
{
#ifdef _WIN32
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
#else
    return std::filesystem::path (file.getFullPathName().toStdString());
#endif
}

inline juce::String kindOf (std::filesystem::file_type type)
{
    switch (type)
    {
        case std::filesystem::file_type::directory:
            return "a folder";
        case std::filesystem::file_type::fifo:
            return "a FIFO";
        case std::filesystem::file_type::socket:
            return "a socket";
        default:
            return "a device";
    }
}
} // namespace NativePath
