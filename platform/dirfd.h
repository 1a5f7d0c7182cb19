// Working inside an open folder: opening folders beneath a root without
// following links, opening files relative to a folder, and deleting and
// renaming entries of an open folder so that a name swapped by another user
// in the meantime can never redirect the operation elsewhere. Replacing a
// file whole is platform/replacement_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/result.h"

namespace qv::platform {

// Which file an entry is: device and inode.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Which file the open descriptor `fd` is; false when it cannot be told.
bool IdentityOfOpen(int fd, FileIdentity& identity);

// Which file, and which life of its inode: once a file is deleted its inode
// may be given to the next new file, so device and inode alone no longer
// name it. The birth time and the inode generation, where the file system
// keeps them, are new for each file an inode is given to.
struct FileInstance {
  FileIdentity identity;
  int64_t birthSeconds = 0;
  uint32_t birthNanoseconds = 0;
  uint32_t generation = 0;
  bool hasBirth = false;
  bool hasGeneration = false;
  bool operator==(const FileInstance&) const = default;
  // Whether a later file given the same inode can be told from this one.
  bool Distinct() const { return hasBirth || hasGeneration; }
};

// The instance the open descriptor `fd` is; false when not even its
// identity can be told.
bool InstanceOfOpen(int fd, FileInstance& instance);

// The instance of the entry `name` of `folder` (a regular file, not through
// a link) while it is still the file `identity`; false otherwise.
bool InstanceOfEntry(int folder, std::string_view name, const FileIdentity& identity,
                     FileInstance& instance);

// Opens the entry `name` of `folder` (never through a link, never anything
// but a regular file) when it is still the very file `tested`: the same
// identity, birth time and generation, as far as `tested` knows them. The
// descriptor keeps the file from being freed, so while it is held the
// entry's device and inode name that file alone. Not open when the entry is
// another file, or when that cannot be told (`tested` knows neither its
// birth time nor its generation).
Descriptor PinInstance(int folder, std::string_view name, const FileInstance& tested);

// Opens a folder as named (links in the path are followed, as the user
// named it). A failure names `path`.
Result<Descriptor> OpenFolder(const std::string& path);
// Opens the folder the entry `path` is in: its folder part as named, or the
// current folder when it has none. A failure names that folder.
Result<Descriptor> OpenFolderOf(const std::string& path);

// Opens the folder `relative` ("a/b/", a trailing "/" allowed; empty for the
// root itself) beneath the open folder `root`. No part of the way may be a
// symbolic link and the way can never leave `root`, whatever another user
// renames meanwhile: openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or,
// on kernels without it, one openat(O_NOFOLLOW) per part. A way as long as
// the system's path limit or longer is opened in pieces below it. A failure
// names `relative`.
Result<Descriptor> OpenFolderBeneath(int root, std::string_view relative);
// The one-part-at-a-time form on its own (tests use it where openat2 exists).
Result<Descriptor> OpenFolderBeneathStepwise(int root, std::string_view relative);

// Where a path from a list that another user may have written, or whose
// folders another user may change, leads: reached from "/" (a relative path
// from the current folder) one part at a time, each folder opened without
// following a link. A symbolic link on the way, the last part included, is
// followed only when it belongs to root or to the running user (the rule the
// kernel's protected_symlinks applies in shared folders, here everywhere);
// its target is reached the same way, up to 40 links in all. ".." is the
// parent of the folder reached, as the kernel takes it.
struct ReachedEntry {
  Descriptor folder;  // the folder that holds the entry
  std::string name;   // its name there, no link when it was looked at; "."
                      // for "/" and a path ending in "." or "..": `folder` itself
};
// A link of another user fails with EACCES and a reason naming the link; any
// other failure with the system's reason. Every failure names `path`. An
// entry that does not exist is no failure: opening `name` tells.
Result<ReachedEntry> ReachEntry(std::string_view path);
// The folder `path` names, reached as ReachEntry reaches it.
Result<Descriptor> ReachFolder(std::string_view path);

// A file opened by OpenFileIn, with what was seen of it when it was opened.
struct OpenedFile {
  Descriptor fd;
  FileIdentity identity;
  int64_t size = 0;
  bool executable = false;  // it has an execute permission bit
};

// Opens the entry `name` of the folder `folder` for reading: a regular file
// only (a symbolic link to one is followed, a link to anything else is
// refused without opening it; FIFOs, devices and folders are refused with
// EINVAL or EISDIR). `rule` may say otherwise (platform/files.h). A failure
// names `name`.
Result<OpenedFile> OpenFileIn(int folder, std::string_view name,
                              EntryOpen rule = EntryOpen::kLinkToRegularFile);
// The same for `fd`, opened from the entry `name` of `folder` as OpenFileIn
// opens it but earlier (ahead of the loop that reads it): kept on the same
// terms, and let go with ENOENT when `name` no longer holds it (removed,
// renamed away with another file put there, exchanged with another entry),
// so that the caller opens the entry again and reads what is there now.
Result<OpenedFile> TakeFileOpenedAhead(Descriptor fd, int folder, std::string_view name);
// Whether the entry `name` of `folder`, not through a link, is the file
// `opened`: one stat call, for a file opened some time ago.
bool EntryIsFile(int folder, std::string_view name, const FileIdentity& opened);

// Whether the entry `name` of `folder` (a link followed) is a regular file
// with an execute permission bit, looked up without opening it: what can be
// told of a file that cannot be opened.
bool ExecutableEntry(int folder, std::string_view name);

// Whether the entry `name` of `folder` exists (without following a link)
// and what it is.
enum class EntryType { kMissing, kRegular, kFolder, kLink, kOther, kUnknown };
EntryType TypeOfEntry(int folder, std::string_view name);

// Calls `entry` with each entry of the open folder (from its first, however
// often the folder was listed before), with the type the listing reports
// (kUnknown where the file system does not say; nothing is looked up).
// "." and ".." are passed only `withDots`, as kFolder. Listing stops when
// `entry` returns false. Fails (naming nothing: the caller knows the folder)
// when the folder cannot be listed or a read of it failed part way.
Status ForEachEntry(int folder, const std::function<bool(const char* name, EntryType type)>& entry,
                  bool withDots = false);

// Deletes the entry `name` of `folder`. With `expected`, only when the entry
// is still that very regular file (checked without following links, by
// device and inode). Never deletes a folder or a read-only file (no write bit
// set, also for root). Otherwise a failure naming `name`, with nothing
// changed (ESTALE: the entry is another file now; EPERM: read-only).
Status DeleteEntry(int folder, std::string_view name, const FileIdentity* expected);

// Renames the entry `from` of `folder` to `to` in the same folder, never
// replacing an existing entry. With `expected`, only when `from` is still
// that very regular file. Otherwise a failure naming `from` (or a `to` that
// is no plain name), with nothing changed, as DeleteEntry's.
Status RenameEntry(int folder, std::string_view from, std::string_view to, const FileIdentity* expected);

// Whether a file owned by `entryOwner` in the open folder `folder` belongs to
// someone else in a shared folder: one anyone may write in, with the sticky
// bit, where the file's owner is neither this process's user nor the
// folder's. Such a file was put there by another user; writing into it or
// putting a file in its place would act on their file (the rule the kernel
// applies to opens there when protected_regular is on, here whatever it is
// set to). True also when the folder cannot be examined.
bool ForeignEntryOfSharedFolder(int folder, uint32_t entryOwner);
// The failure that names such a file when nothing was written to it (EACCES).
Failure ForeignEntryFailure(const std::string& path);

// The folder part of `path` ("/a/b/c" -> "/a/b/", "c" -> "") and its last part.
std::string_view FolderPart(std::string_view path);
std::string_view NamePart(std::string_view path);

// Renames as RenameEntry does and takes the execute, set-user-id and
// set-group-id bits off the file, so that under its new name it can no longer
// be started. Only a regular file that is not read-only, reached without
// following a link and opened for reading (with `expected`, only while it is
// that very file). All or nothing: the bits go first, through the opened file;
// when they cannot be taken off nothing is renamed, and when the rename then
// fails they are put back. Otherwise a failure as RenameEntry's, with
// nothing changed.
Status RenameEntryDisarmed(int folder, std::string_view from, std::string_view to,
                           const FileIdentity* expected);

}  // namespace qv::platform
