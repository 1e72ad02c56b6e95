/*
 * Writes a file under a temporary name beside its target and moves it into place when it is
 * complete. The order is write, then commit, which syncs the data, renames, and syncs the folder;
 * the destructor removes the temporary if the rename was never reached. The static functions stand
 * apart from this: they check a target, make its folders, and clear temporaries whose process has
 * gone, which they tell from the host and process id in the name.
 */
#include "OutputFile.h"

#include "NativePath.h"
#include "RenderError.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace
{
namespace fs = std::filesystem;

const auto pathOf = NativePath::of;

#ifdef _WIN32
int processId() { return _getpid(); }
#else
int processId() { return (int) getpid(); }
#endif

// Leftovers are recognised by this prefix, so changing it would strand those already on a disk.
const juce::String temporaryPrefix (".blorbs-part-");

// The host as a name can hold it: letters, digits, '-' and '.', at most 32 of them.
juce::String hostTag()
{
    auto host = juce::SystemStats::getComputerName()
                    .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.")
                    .substring (0, 32);
    // A computer name with none of the kept characters would leave the tag empty.
    return host.isEmpty() ? juce::String ("host") : host;
}

// Opens, syncs and closes: what the system kept of the file is then on the disk.
int syncFile (const juce::File& file, bool folder)
{
#ifdef _WIN32
    if (folder)
        return 0; // NTFS orders the rename itself

    const auto fd = _wopen (file.getFullPathName().toWideCharPointer(), _O_RDWR | _O_BINARY);

    if (fd < 0)
        return errno;

    const auto error = _commit (fd) != 0 ? errno : 0;
    return _close (fd) != 0 && error == 0 ? errno : error;
#else
    const auto fd =
        ::open (file.getFullPathName().toRawUTF8(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);

    if (fd < 0)
        return errno;

    auto error = ::fsync (fd) != 0 ? errno : 0;

    // Some file systems cannot sync a folder; the rename is then as durable as they make it.
    if (folder && (error == EINVAL || error == ENOTSUP))
        error = 0;

    // Closed whether or not the sync worked, and the first error is the one returned.
    return ::close (fd) != 0 && error == 0 ? errno : error;
#endif
}

} // namespace

OutputFile::OutputFile (const juce::File& target)
    : destination (target)
{
    // Shared by every instance and atomic, so files made on several threads of one process get
    // different names.
    static std::atomic<int> counter { 0 };
    // A sibling of the target, because a rename cannot cross file systems. The third file of
    // process 4711 on host "studio" is ".blorbs-part-studio-4711-3".
    temporary = target.getSiblingFile (temporaryPrefix + hostTag() + "-" + juce::String (processId()) + "-"
                                       + juce::String (++counter));
}

OutputFile::~OutputFile()
{
    if (! committed)
    {
        // The calls taking an error code do not throw, which a destructor must not do; a file that
        // was never made is no error to them.
        std::error_code error;
        fs::remove (pathOf (temporary), error);
        // What libFLAC's metadata rewrite makes beside it.
        fs::remove (pathOf (temporary.getSiblingFile (temporary.getFileName() + ".metadata_edit")), error);
    }
}

void OutputFile::failWriting (const juce::File& target, int error)
{
    throw RenderError { "cannot write " + target.getFullPathName() + ": "
                            + juce::String (std::strerror (error)),
                        RenderError::cannotWrite };
}

void OutputFile::write (const void* data, size_t size) const
{
#ifdef _WIN32
    const auto fd = _wopen (temporary.getFullPathName().toWideCharPointer(),
                            _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const auto fd =
        ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif

    if (fd < 0)
        failWriting (destination, errno);

    auto* bytes = static_cast<const char*> (data);
    auto error = 0;

    // One call may take fewer bytes than asked, so the loop moves on by what was accepted until
    // nothing is left. Empty data skips it and leaves an empty file.
    while (size > 0 && error == 0)
    {
#ifdef _WIN32
        // Its count is an unsigned int and its result an int, so a call is given at most 1 GiB.
        const auto done = _write (fd, bytes, (unsigned) std::min (size, (size_t) 1 << 30));
#else
        const auto done = ::write (fd, bytes, size);
#endif

        if (done < 0 && errno == EINTR)
            continue;

        // A call that accepts nothing sets no errno, so it is reported as a full disk rather than
        // tried forever.
        if (done <= 0)
            error = done < 0 ? errno : ENOSPC;
        else
            bytes += done, size -= (size_t) done;
    }

#ifdef _WIN32
    // Some file systems report a failed write only on closing, so this counts as a failure too,
    // unless an earlier error is already held.
    if (_close (fd) != 0 && error == 0)
#else
    if (::close (fd) != 0 && error == 0)
#endif
        error = errno;

    if (error != 0)
        failWriting (destination, error);
}

void OutputFile::commit()
{
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (const auto error = syncFile (temporary, false))
        failWriting (destination, error);

    // rename(2) itself refuses to put a file over a folder, and replaces a link, not what it names
    // (the framework's move deletes what is in the way first, an empty folder too).
    std::error_code error;
    fs::rename (pathOf (temporary), pathOf (destination), error);

    if (error)
        throw RenderError { "cannot write " + destination.getFullPathName() + ": " + error.message(),
                            RenderError::cannotWrite };

    // Set before the folder is synced: the temporary name is gone by now, so the destructor has
    // nothing to remove even if the sync throws.
    committed = true;

    if (const auto folderError = syncFile (destination.getParentDirectory(), true))
        failWriting (destination, folderError);
}

void OutputFile::checkTarget (const juce::File& target)
{
    std::error_code error;
    // Looks at a link itself and not at what it points to, so a dangling link passes. A status
    // that cannot be read passes as well.
    const auto type = fs::symlink_status (pathOf (target), error).type();

    if (type != fs::file_type::not_found && type != fs::file_type::none && type != fs::file_type::regular
        && type != fs::file_type::symlink)
        throw RenderError { target.getFullPathName() + " is " + NativePath::kindOf (type)
                                + ", not a file to write",
                            RenderError::badInput };
}

void OutputFile::createFolders (const juce::File& folder)
{
    if (folder.isDirectory())
        return;

    const auto parent = folder.getParentDirectory();

    // The root is its own parent, which ends the recursion. Parents are made first, since
    // create_directory makes one level only.
    if (parent != folder)
        createFolders (parent);

    std::error_code error;
    fs::create_directory (pathOf (folder), error);

    // Made meanwhile by another shard of the same job: as good as made here.
    if (error && ! folder.isDirectory())
        throw RenderError { "cannot make the folder " + folder.getFullPathName() + ": " + error.message(),
                            RenderError::cannotWrite };
}

bool OutputFile::isInside (const juce::File& target, const juce::File& folder)
{
    std::error_code error;
    // Resolves links in the part of the path that exists and keeps the rest, so the target need
    // not exist yet. A path that cannot be resolved counts as outside.
    const auto root = fs::weakly_canonical (pathOf (folder), error);

    if (error)
        return false;

    const auto path = fs::weakly_canonical (pathOf (target), error);

    if (error)
        return false;

    // Compared by whole path components: for the folder /a/b, /a/b/c.wav is inside and /a/bc/d.wav
    // is not. The folder itself leaves nothing over in path and so is not inside.
    const auto [rootEnd, pathAt] = std::mismatch (root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end() && pathAt != path.end();
}

bool OutputFile::isTemporaryName (const juce::String& name) { return name.startsWith (temporaryPrefix); }

int OutputFile::removeLeftovers (const juce::File& folder)
{
    // The host is part of the match because a process id means nothing on another machine sharing
    // the folder.
    const auto ours = temporaryPrefix + hostTag() + "-";
    auto removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();

        if (! name.startsWith (ours))
            continue;

        // From ".blorbs-part-studio-4711-3" this takes "4711".
        const auto pid = name.substring (ours.length()).upToFirstOccurrenceOf ("-", false, false);

        if (pid.isEmpty() || ! pid.containsOnly ("0123456789"))
            continue;

#ifdef _WIN32
        const auto running = pid.getIntValue() == processId();
#else
        // Signal 0 delivers nothing and only asks whether the process exists; EPERM means it does,
        // under another user.
        const auto running = ::kill ((pid_t) pid.getIntValue(), 0) == 0 || errno == EPERM;
#endif

        if (! running && entry.getFile().deleteFile())
            ++removed;
    }

    return removed;
}
