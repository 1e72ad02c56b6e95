/*
 * Gathers a command's inputs and outputs, each with a folded key, and throws at the first clash.
 * addInput and addOutput only store, so they may be called in any order before check. check
 * indexes the inputs, then takes the outputs in turn: the names, the place on disk, the inputs,
 * then the outputs before it. Folded keys find clashes by name; device and inode find one file
 * under two names.
 */
#include "OutputPlan.h"

#include "NameFolding.h"
#include "NativePath.h"

#include "OutputFile.h"
#include "RenderError.h"

#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;

const auto pathOf = NativePath::of;

#ifdef _WIN32
juce::String textOf (const fs::path& path) { return juce::String (path.wstring().c_str()); }
#else
juce::String textOf (const fs::path& path) { return juce::String::fromUTF8 (path.c_str()); }
#endif

// Device and inode of what stands at `file` (a link's own entry when `followLinks` is false).
std::optional<std::pair<juce::uint64, juce::uint64>> identityOf (const juce::File& file, bool followLinks)
{
#ifdef _WIN32
    juce::ignoreUnused (file, followLinks);
    return std::nullopt; // no inode numbers there: the folded names stand in
#else
    struct stat info
    {
    };
    const auto path = file.getFullPathName().toRawUTF8();

    // Nothing at the path, or a link at an output, gives no identity, and check then relies on the
    // folded key.
    if ((followLinks ? ::stat (path, &info) : ::lstat (path, &info)) != 0 || S_ISLNK (info.st_mode))
        return std::nullopt;

    // An input a.mid and an output b.wav that are hard links to one file share this pair though
    // their names differ.
    return std::make_pair ((juce::uint64) info.st_dev, (juce::uint64) info.st_ino);
#endif
}

[[noreturn]] void meet (const juce::String& first, const juce::String& second)
{
    throw RenderError { first + " and " + second + " would be one file", RenderError::badInput };
}
} // namespace

// weakly_canonical resolves the part of the folder that exists and keeps the rest, so the folder
// need not have been made yet; on an error the path is used as given. A link at the file itself is
// not followed.
juce::String OutputPlan::foldedKey (const juce::File& file)
{
    std::error_code error;
    auto folder = fs::weakly_canonical (pathOf (file.getParentDirectory()), error);
    juce::StringArray parts;

    for (const auto& part : error ? pathOf (file.getParentDirectory()) : folder)
        parts.add (NameFolding::fold (textOf (part)));

    parts.add (NameFolding::fold (file.getFileName()));
    return parts.joinIntoString ("/");
}

void OutputPlan::addInput (const juce::File& file, const juce::String& what)
{
    inputs.push_back ({ file, what, foldedKey (file) });
}

void OutputPlan::addOutput (const juce::File& file, const juce::String& what, const juce::String& named)
{
    outputs.push_back ({ file, what, foldedKey (file), named.isEmpty() ? file.getFileName() : named });
}

juce::String OutputPlan::portabilityProblem (const juce::String& name)
{
    if (name.getNumBytesAsUTF8() > 255
        || juce::CharPointer_UTF16::getBytesRequiredFor (name.getCharPointer()) > 510)
        return "is longer than the 255 a file name may be";

    // The folder steps . and .. pass although they end in a dot, while a name of three dots is
    // refused.
    if (name.endsWithChar ('.') || name.endsWithChar (' '))
        return name == "." || name == ".." ? juce::String() : "ends in a dot or a space, which Windows drops";

    for (const auto c : name)
        if (c < 0x20 || juce::String ("<>:\"|?*").containsChar (c))
            return "holds a character Windows forbids in a name (< > : \" | ? * or a control character)";

    // A device on Windows whatever follows its first dot: NUL.wav is NUL.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    const juce::StringArray devices { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" };
    // 0xb9, 0xb2 and 0xb3 are the superscript digits 1, 2 and 3, refused like plain ones. COM1.txt
    // has the stem COM1 and is refused; COM10 has five characters and passes.
    const auto numbered = (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem.length() == 4
                          && (juce::CharacterFunctions::isDigit (stem[3]) || stem[3] == 0xb9
                              || stem[3] == 0xb2 || stem[3] == 0xb3);

    if (devices.contains (stem) || numbered)
        return "is a device's name on Windows";

    return {};
}

void OutputPlan::check() const
{
    // The maps point into the two vectors, which must not change meanwhile. emplace keeps the
    // first entry of a key, so an input added twice is named by its first label.
    std::map<juce::String, const Entry*> readByKey, written;
    std::map<std::pair<juce::uint64, juce::uint64>, const Entry*> readByIdentity;

    for (const auto& input : inputs)
    {
        readByKey.emplace (input.key, &input);

        if (const auto identity = identityOf (input.file, true))
            readByIdentity.emplace (*identity, &input);
    }

    for (const auto& output : outputs)
    {
        for (const auto& name :
             juce::StringArray::fromTokens (output.named, juce::File::getSeparatorString() + "/", ""))
            if (const auto problem = portabilityProblem (name); problem.isNotEmpty())
                throw RenderError { output.what + ": '" + name + "' " + problem, RenderError::badInput };

        OutputFile::checkTarget (output.file);

        if (const auto read = readByKey.find (output.key); read != readByKey.end())
            meet (read->second->what, output.what);

        if (const auto identity = identityOf (output.file, false))
            if (const auto read = readByIdentity.find (*identity); read != readByIdentity.end())
                meet (read->second->what, output.what);

        if (const auto [at, added] = written.emplace (output.key, &output); ! added)
            meet (at->second->what, output.what);
    }
}
