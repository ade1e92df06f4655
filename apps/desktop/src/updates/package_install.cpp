/*
 * Unpacks a package into a staging folder beside the installed versions, renames that folder to
 * its final name and then repoints the `current` link. The switch comes last, so a failure in an
 * earlier step leaves `current` as it was. Each archive entry passes check_entry before its path
 * is joined to the staging folder and handed to libarchive's disk writer. The install root is
 * worked out from the path of the running executable, which has to fit the
 * versions/<version>/bin/pellix layout.
 */
#include "updates/package_install.hpp"

#include <memory>
#include <system_error>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix_desktop_lib::updates {

namespace {

using pellix_core::CoreError;
namespace fs = std::filesystem;

struct ReaderDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
// Freeing also closes the disk writer, and closing is when libarchive applies the folder
// permissions and times it had put off, so these are set by the time unpack returns.
struct WriterDeleter {
    void operator()(archive* writer) const { archive_write_free(writer); }
};

// `handle` must be the archive whose call failed, since libarchive keeps the error text per
// handle; that text can be null.
CoreError archive_failure(archive* handle, std::string_view what)
{
    const char* text = archive_error_string(handle);
    return CoreError::invalid_input(fmt::format("{}: {}", what, text ? text : "unknown libarchive error"));
}

// Names that stay inside the folder they are unpacked into.
pellix_core::Result<void> check_entry(archive_entry* entry)
{
    const char* name = archive_entry_pathname(entry);
    if (!name || *name == '\0')
        return std::unexpected(CoreError::invalid_input("the package holds an entry without a name"));
    const fs::path path(name);
    if (path.is_absolute())
        return std::unexpected(CoreError::invalid_input(fmt::format("the package holds an absolute path: {}", name)));
    for (const auto& part : path) {
        // Whole components are compared, so "a/../b" is refused while "a/..b" passes.
        if (part == "..")
            return std::unexpected(CoreError::invalid_input(fmt::format("the package holds a path with \"..\": {}", name)));
    }
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
        return std::unexpected(CoreError::invalid_input(fmt::format("the package holds a special file: {}", name)));
    // A tar hard link can carry the type of a regular file, so the type test above does not catch
    // it.
    if (archive_entry_hardlink(entry) != nullptr)
        return std::unexpected(CoreError::invalid_input(fmt::format("the package holds a hard link: {}", name)));
    return {};
}

pellix_core::Result<void> copy_data(archive* reader, archive* writer)
{
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
        // The block belongs to the reader and holds until its next call, so it is written out at
        // once. Passing the offset along keeps the gaps of a sparse file in their places.
        const int read = archive_read_data_block(reader, &block, &size, &offset);
        if (read == ARCHIVE_EOF)
            return {};
        if (read != ARCHIVE_OK)
            return std::unexpected(archive_failure(reader, "the package cannot be read"));
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
            return std::unexpected(archive_failure(writer, "the package cannot be unpacked"));
    }
}

pellix_core::Result<void> unpack(const fs::path& package, const fs::path& into)
{
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
    if (!reader || !writer)
        return std::unexpected(CoreError::platform("libarchive could not start"));
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_all(reader.get());
    // Our own checks have already refused absolute names, so the joined absolute paths are
    // allowed; what stays is refusing ".." and writing through a link the package made.
    archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    if (archive_read_open_filename(reader.get(), package.c_str(), 1 << 16) != ARCHIVE_OK)
        return std::unexpected(archive_failure(reader.get(), "the package cannot be opened"));
    while (true) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            return {};
        // Warnings count as failures too, because anything but ARCHIVE_OK ends the unpacking.
        if (next != ARCHIVE_OK)
            return std::unexpected(archive_failure(reader.get(), "the package cannot be read"));
        PELLIX_TRY(check_entry(entry));
        // Joining an absolute path with `/` would discard `into`, and relative_path rules that
        // out. With `into` as "/r/versions/1.2.0.tmp", the entry "bin/pellix" becomes
        // "/r/versions/1.2.0.tmp/bin/pellix".
        const fs::path target = into / fs::path(archive_entry_pathname(entry)).relative_path();
        archive_entry_set_pathname(entry, target.c_str());
        // No set-user-id programs nor the package's owners, whoever unpacks it.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return std::unexpected(archive_failure(writer.get(), "the package cannot be unpacked"));
        // Folders, links and empty files have no data to copy, but they still need the finishing
        // call below.
        if (archive_entry_size(entry) > 0)
            PELLIX_TRY(copy_data(reader.get(), writer.get()));
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return std::unexpected(archive_failure(writer.get(), "the package cannot be unpacked"));
    }
}

// Syncing the folder itself is what makes a rename inside it last through a power loss.
pellix_core::Result<void> sync_folder(const fs::path& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return std::unexpected(pellix_core::IoError::from_errno());
    const int synced = ::fsync(descriptor);
    ::close(descriptor);
    if (synced != 0)
        return std::unexpected(pellix_core::IoError::from_errno());
    return {};
}

pellix_core::Result<void> io_step(std::error_code error, std::string_view what)
{
    if (error)
        return std::unexpected(pellix_core::IoError(error, fmt::format("{}: {}", what, error.message())));
    return {};
}

// Replaces `current` by a link to "versions/<version>" in one rename.
pellix_core::Result<void> switch_current(const fs::path& root, std::string_view version)
{
    const fs::path staged = root / ".current.tmp";
    std::error_code error;
    // A link left by an interrupted switch would make create_symlink fail. The result is not
    // looked at here because a link that could not be removed shows up as that failure.
    fs::remove(staged, error);
    // The target is relative to the root, so the link still resolves if the whole root is moved.
    fs::create_symlink(fs::path("versions") / version, staged, error);
    PELLIX_TRY(io_step(error, "cannot make the new current link"));
    // The rename acts on the link itself and not on the folder it points to, so a reader finds
    // either the old target or the new one.
    fs::rename(staged, root / "current", error);
    PELLIX_TRY(io_step(error, "cannot switch the current link"));
    return sync_folder(root);
}

// Follows symbolic links and looks at the owner's execute bit; a missing file or a dangling link
// gives false.
bool executable_file(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0;
}

} // namespace

pellix_core::Result<fs::path> install_root_of(const fs::path& executable)
{
    // Works on the text of the path alone: "/r/versions/1.2.0/bin/pellix" gives "/r". The version
    // folder's own name is not checked.
    const fs::path bin = executable.parent_path();
    const fs::path version = bin.parent_path();
    const fs::path versions = version.parent_path();
    if (executable.filename() != "pellix" || bin.filename() != "bin" || versions.filename() != "versions")
        return std::unexpected(CoreError::invalid_input(std::string(not_installed_by_updater)));
    return versions.parent_path();
}

pellix_core::Result<fs::path> running_install_root()
{
    std::error_code error;
    // The kernel gives the resolved path, so a start through `current` still shows the
    // versions/<version> folder. If the file has been deleted, the kernel appends " (deleted)" and
    // the name test in install_root_of refuses it.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected(CoreError::invalid_input(std::string(not_installed_by_updater)));
    return install_root_of(executable);
}

fs::path current_executable(const fs::path& root)
{
    return root / "current" / "bin" / "pellix";
}

pellix_core::Result<void> install_package(const fs::path& root, std::string_view version, const fs::path& package)
{
    const fs::path versions = root / "versions";
    const fs::path staging = versions / fmt::format("{}.tmp", version);
    const fs::path final_folder = versions / version;
    std::error_code error;
    fs::create_directories(versions, error);
    PELLIX_TRY(io_step(error, "cannot make the versions folder"));
    // What an interrupted installation left.
    fs::remove_all(staging, error);
    PELLIX_TRY(io_step(error, "cannot clear the unpacking folder"));
    fs::create_directory(staging, error);
    PELLIX_TRY(io_step(error, "cannot make the unpacking folder"));

    auto unpacked = unpack(package, staging);
    // Checked while the tree is still in staging, so a package without the program is dropped
    // before it takes a version's name.
    if (unpacked && !executable_file(staging / "bin" / "pellix"))
        unpacked = std::unexpected(CoreError::invalid_input("the package holds no executable bin/pellix"));
    if (!unpacked) {
        fs::remove_all(staging, error);
        return unpacked;
    }
    // The same version unpacked before, by an installation stopped before its switch; the
    // running version is another folder, since only a different version is installed.
    fs::remove_all(final_folder, error);
    // A rename cannot replace a folder that still has contents, so if the removal above fell
    // short, the error appears here.
    fs::rename(staging, final_folder, error);
    if (error) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    }
    PELLIX_TRY(io_step(error, "cannot move the unpacked version in place"));
    // The new folder's name is synced before the link is switched, so that `current` does not
    // outlast a crash that loses its target.
    PELLIX_TRY(sync_folder(versions));
    return switch_current(root, version);
}

} // namespace pellix_desktop_lib::updates
