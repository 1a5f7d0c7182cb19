#include "shared/walk.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <queue>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/dirlist.h"
#include "platform/quiet_thread.h"
#include "platform/drives.h"

namespace qv {

// ---- PathList ----

PathList::PathList(std::initializer_list<std::string_view> paths) { *this = paths; }

PathList& PathList::operator=(std::initializer_list<std::string_view> paths) {
  clear();
  for (std::string_view p : paths) push_back(p);
  return *this;
}

void PathList::clear() {
  roots_.clear();
  folders_.clear();
  entries_.clear();
  arena_.clear();
  // Give the memory back: a list of a million paths should not outlive its scan.
  roots_.shrink_to_fit();
  folders_.shrink_to_fit();
  entries_.shrink_to_fit();
  arena_.shrink_to_fit();
}

uint64_t PathList::Store(std::string_view text) {
  uint64_t offset = arena_.size();
  arena_.append(text);
  return offset;
}

void PathList::push_back(std::string_view path) {
  entries_.push_back({Store(path), static_cast<uint32_t>(path.size()), kNamed});
}

uint32_t PathList::AddRoot(platform::Descriptor root, std::string pathWithSlash) {
  roots_.push_back({std::move(root), std::move(pathWithSlash)});
  return static_cast<uint32_t>(roots_.size() - 1);
}

uint32_t PathList::AddFolder(uint32_t root, std::string_view relative) {
  folders_.push_back({Store(relative), static_cast<uint32_t>(relative.size()), root});
  return static_cast<uint32_t>(folders_.size() - 1);
}

void PathList::AddEntry(uint32_t folder, std::string_view name) {
  entries_.push_back({Store(name), static_cast<uint32_t>(name.size()), folder});
}

bool PathList::AddWalkStart(std::string_view pathWithSlash) {
  for (uint32_t root = 0; root < roots_.size(); ++root) {
    if (roots_[root].path != pathWithSlash) continue;
    AddEntry(AddFolder(root, std::string_view()), std::string_view());
    return true;
  }
  return false;
}

std::string PathList::operator[](size_t i) const {
  std::string path;
  PathOf(i, path);
  return path;
}

void PathList::PathOf(size_t i, std::string& path) const {
  const Entry& e = entries_[i];
  if (e.folder == kNamed) {
    path.assign(Text(e.offset, e.length));
    return;
  }
  const Folder& f = folders_[e.folder];
  path.assign(roots_[f.root].path).append(Text(f.offset, f.length)).append(Text(e.offset, e.length));
}

std::vector<std::string> PathList::Paths() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
  return out;
}

std::string_view PathList::NameOf(size_t i) const {
  const Entry& e = entries_[i];
  std::string_view text = Text(e.offset, e.length);
  return e.folder == kNamed ? platform::NamePart(text) : text;
}

bool PathList::SameFolder(size_t a, size_t b) const {
  const Entry& x = entries_[a];
  const Entry& y = entries_[b];
  if (x.folder != kNamed || y.folder != kNamed) return x.folder == y.folder;
  return platform::FolderPart(Text(x.offset, x.length)) ==
         platform::FolderPart(Text(y.offset, y.length));
}

platform::Result<platform::Descriptor> PathList::OpenFolderOf(size_t i) const {
  const Entry& e = entries_[i];
  if (e.folder == kNamed) return platform::OpenFolderOf(std::string(Text(e.offset, e.length)));
  const Folder& f = folders_[e.folder];
  return platform::OpenFolderBeneath(roots_[f.root].fd.Get(), Text(f.offset, f.length));
}

bool PathList::WalkPlaceOf(size_t i, int& start, std::string_view& startPath,
                           std::string_view& folder) const {
  const Entry& e = entries_[i];
  if (e.folder == kNamed) return false;
  const Folder& f = folders_[e.folder];
  start = roots_[f.root].fd.Get();
  startPath = roots_[f.root].path;
  folder = Text(f.offset, f.length);
  return true;
}

size_t PathList::HeapBytes() const {
  size_t bytes = arena_.capacity() + entries_.capacity() * sizeof(Entry) +
                 folders_.capacity() * sizeof(Folder) + roots_.capacity() * sizeof(Root);
  for (const Root& r : roots_) bytes += r.path.capacity();
  return bytes;
}

// ---- the walks ----

namespace {

// Which folders a walk may enter; fixed for one top-level call, read by the
// walk and the threads listing ahead of it alike.
class WalkRules {
 public:
  WalkRules(uint64_t rootDevice, WalkScope scope) : scope_(scope), rootDevice_(rootDevice) {
    for (const platform::MountRecord& m : platform::ReadMountTable()) {
      if (m.kind == platform::kMountPseudo) pseudoDevices_.insert(m.device);
      std::string point = m.mountPoint;
      if (point.back() != '/') point.push_back('/');
      mountPoints_.insert(std::move(point));
    }
  }

  bool StartUsable() const { return !pseudoDevices_.count(rootDevice_); }

  // A mount point a one-file-system walk leaves alone, known before the
  // folder is opened (an unreachable mount is then never touched).
  bool SkipsMountPoint(const std::string& folder) const {
    return scope_ == WalkScope::kOneFileSystem && mountPoints_.count(folder);
  }

  // `folder` ends in "/"; `device` is its st_dev.
  bool MayEnter(const std::string& folder, uint64_t device) const {
    if (pseudoDevices_.count(device)) return false;
    if (scope_ == WalkScope::kOneFileSystem)
      return device == rootDevice_ && !mountPoints_.count(folder);
    return true;
  }

 private:
  WalkScope scope_;
  uint64_t rootDevice_ = 0;
  std::unordered_set<uint64_t> pseudoDevices_;
  std::unordered_set<std::string> mountPoints_;
};

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The entries of one open folder, read whole so that the folder's descriptor
// is closed before any subfolder is opened.
struct FolderContents {
  // kSkip: "." and "..", which count as entries for the event passes.
  enum Kind : uint8_t { kFile, kFolder, kSkip };
  std::string names;  // each name followed by a NUL
  std::vector<std::pair<uint32_t, Kind>> entries;

  size_t Bytes() const { return names.capacity() + entries.capacity() * sizeof(entries[0]); }
};

// Reads and closes `fd`. Files are wanted only by the file walk; a link is
// looked at only then, to see whether it names a regular file. False (errno
// set) when the listing failed part way.
bool ReadFolder(platform::Descriptor fd, bool wantFiles, FolderContents& out) {
  const int dfd = fd.Get();
  using platform::EntryType;
  return platform::ForEachEntry(
      dfd,
      [&](const char* name, EntryType type) {
        struct stat st;
        int kind = -1;
        if (IsDotEntry(name)) {
          out.entries.emplace_back(0, FolderContents::kSkip);
          return true;
        }
        switch (type) {
          case EntryType::kRegular:
            if (wantFiles) kind = FolderContents::kFile;
            break;
          case EntryType::kFolder:
            kind = FolderContents::kFolder;
            break;
          case EntryType::kLink:
            if (wantFiles && ::fstatat(dfd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
              kind = FolderContents::kFile;
            break;
          case EntryType::kUnknown:
            if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) break;
            if (S_ISDIR(st.st_mode)) kind = FolderContents::kFolder;
            else if (!wantFiles) break;
            else if (S_ISREG(st.st_mode)) kind = FolderContents::kFile;
            else if (S_ISLNK(st.st_mode) && ::fstatat(dfd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
              kind = FolderContents::kFile;
            break;
          default:
            break;  // FIFO, socket, character or block device
        }
        if (kind < 0) return true;
        out.entries.emplace_back(static_cast<uint32_t>(out.names.size()),
                                 static_cast<FolderContents::Kind>(kind));
        out.names.append(name).push_back('\0');
        return true;
      },
      wantFiles).ok();
}

int ListingError() { return errno != 0 ? errno : EIO; }

// What opening and listing one subfolder found.
struct Listing {
  enum Kind : uint8_t {
    kLeftOut,    // gone since its folder was listed, a mount point or file system not entered
    kNotOpened,  // `error` says why
    kRead,       // `contents`; `error` is set when the listing failed part way
  };
  Kind kind = kLeftOut;
  int error = 0;
  FolderContents contents;
};

bool OutOfDescriptors(const Listing& listing) {
  return listing.kind != Listing::kLeftOut && (listing.error == EMFILE || listing.error == ENFILE);
}

// One walk's start folder, what it collects and its rules.
struct WalkPlace {
  int start;  // the open start folder
  const std::string& startPath;  // ends in "/"
  const WalkRules& rules;
  bool files;  // the file walk (else the folder walk)
};

// Opens the subfolder `sub` ("a/b/") beneath the start, never through a
// link, and lists it: what the walk does as it enters a folder.
Listing ListSubfolder(const WalkPlace& place, const std::string& sub) {
  Listing out;
  const std::string full = place.startPath + sub;
  if (place.rules.SkipsMountPoint(full)) return out;
  platform::Result<platform::Descriptor> opened = platform::OpenFolderBeneath(place.start, sub);
  if (!opened) {
    // Gone since it was listed: nothing to say. Anything else (a link
    // swapped in, no permission) is told.
    if (opened.code() != ENOENT) {
      out.kind = Listing::kNotOpened;
      out.error = opened.code();
    }
    return out;
  }
  platform::Descriptor fd = std::move(*opened);
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) {
    out.kind = Listing::kNotOpened;
    out.error = ListingError();
    return out;
  }
  if (!place.rules.MayEnter(full, static_cast<uint64_t>(st.st_dev))) return out;
  out.kind = Listing::kRead;
  errno = 0;
  if (!ReadFolder(std::move(fd), place.files, out.contents)) out.error = ListingError();
  return out;
}

// Lists, on a few threads, the subfolders a walk will enter next, the one
// it reaches soonest first, so that on a cold disk several listings are in
// flight while the walk goes on in order on its own thread. Bounded in
// folders and bytes listed and not yet taken; each thread holds at most the
// descriptors of one opening. A thread that finds no descriptor left leaves
// its folder to the walk and all threads end.
class ListingAhead {
 public:
  static constexpr unsigned kThreads = 4;
  static constexpr size_t kMostFolders = 256;
  static constexpr size_t kMostBytes = 8u << 20;
  // As the threads show in /proc/PID/task/*/comm.
  static constexpr const char* kThreadName = "qv-walk-ahead";

  explicit ListingAhead(const WalkPlace& place) : place_(place) {}
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;
  ~ListingAhead() { Stop(); }

  // False when no thread could be started. The threads take no signal:
  // handlers (Ctrl+C, termination) keep running on the walk's thread, which
  // holds them off where it must.
  bool Start() {
    try {
      for (unsigned i = 0; i < kThreads; ++i) threads_.push_back(platform::StartQuietThread([this] { Work(); }, kThreadName));
    } catch (const std::system_error&) {
    }
    return !threads_.empty();
  }

  // Makes the subfolders of `relative`, listed in `contents`, wanted, from
  // entry `from` on; `order` is the folder's place in walk order (the way
  // of subfolder numbers from the start), `firstNumber` the number of the
  // first subfolder from `from` on.
  void Want(const std::vector<uint32_t>& order, const std::string& relative, const FolderContents& contents,
            size_t from = 0, uint32_t firstNumber = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    WantLocked(order, relative, contents, from, firstNumber);
    work_.notify_all();
  }

  // The listing of `sub` made ahead, waiting for one under way; false when
  // none was started (the walk lists it itself).
  bool Take(const std::string& sub, Listing& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto it = slots_.find(sub);
    if (it == slots_.end()) return false;
    const std::shared_ptr<Slot> slot = it->second;
    slots_.erase(it);
    if (slot->state == Slot::kWanted) {
      slot->state = Slot::kTaken;  // dropped where it waits in wanted_
      return false;
    }
    done_.wait(lock, [&] { return slot->state != Slot::kListing; });
    if (slot->state != Slot::kDone) return false;
    out = std::move(slot->listing);
    slot->state = Slot::kTaken;
    --ahead_;
    bytesAhead_ -= slot->bytes;
    lock.unlock();
    work_.notify_one();
    return true;
  }

  // Ends the threads: a listing under way is finished and dropped, no other
  // is started.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  struct Slot {
    enum State : uint8_t { kWanted, kListing, kDone, kTaken };
    std::string sub;
    std::vector<uint32_t> order;
    State state = kWanted;
    Listing listing;
    size_t bytes = 0;
  };
  // Orders the wanted folders so that the one the walk reaches first is on top.
  struct ReachedLater {
    bool operator()(const std::shared_ptr<Slot>& a, const std::shared_ptr<Slot>& b) const {
      return a->order > b->order;
    }
  };

  void WantLocked(const std::vector<uint32_t>& order, const std::string& relative, const FolderContents& contents,
                  size_t from, uint32_t number) {
    for (size_t i = from; i < contents.entries.size(); ++i) {
      const auto& [offset, kind] = contents.entries[i];
      if (kind != FolderContents::kFolder) continue;
      auto slot = std::make_shared<Slot>();
      slot->sub.reserve(relative.size() + 64);
      slot->sub.append(relative).append(contents.names.data() + offset).push_back('/');
      slot->order.reserve(order.size() + 1);
      slot->order = order;
      slot->order.push_back(number++);
      if (!slots_.try_emplace(slot->sub, slot).second) continue;  // wanted already
      wanted_.push(std::move(slot));
    }
  }

  bool Room() const { return ahead_ < kMostFolders && bytesAhead_ < kMostBytes; }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stopping_ || (!wanted_.empty() && Room()); });
      if (stopping_) return;
      const std::shared_ptr<Slot> slot = wanted_.top();
      wanted_.pop();
      if (slot->state != Slot::kWanted) continue;  // the walk came first
      slot->state = Slot::kListing;
      ++ahead_;
      lock.unlock();
      Listing listing = ListSubfolder(place_, slot->sub);
      lock.lock();
      const bool noDescriptor = OutOfDescriptors(listing);
      if (stopping_ || noDescriptor) {
        // Left to the walk, which lists it in its own turn.
        if (noDescriptor) stopping_ = true;
        slots_.erase(slot->sub);
        slot->state = Slot::kTaken;
        --ahead_;
        done_.notify_all();
        work_.notify_all();
        continue;
      }
      slot->listing = std::move(listing);
      slot->bytes = slot->listing.contents.Bytes() + slot->sub.size();
      bytesAhead_ += slot->bytes;
      slot->state = Slot::kDone;
      if (slot->listing.kind == Listing::kRead)
        WantLocked(slot->order, slot->sub, slot->listing.contents, 0, 0);
      done_.notify_all();
      if (!wanted_.empty()) work_.notify_one();
    }
  }

  const WalkPlace place_;
  std::mutex mutex_;
  std::condition_variable work_;  // something wanted and room ahead, or stopping
  std::condition_variable done_;  // a listing under way was finished or given up
  std::priority_queue<std::shared_ptr<Slot>, std::vector<std::shared_ptr<Slot>>, ReachedLater> wanted_;
  // Wanted, being listed or listed, by their way from the start.
  std::unordered_map<std::string, std::shared_ptr<Slot>> slots_;
  size_t ahead_ = 0;  // being listed or listed, not yet taken
  size_t bytesAhead_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Threads listing ahead may hold a few descriptors each: only where the
// open-file limit leaves ample room for the rest of the program.
bool DescriptorsToSpare() {
  struct rlimit limit;
  return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= 256;
}

class Walk {
 public:
  Walk(PathList& list, uint32_t root, const WalkPlace& place, WalkListener& listener, ListAhead ahead)
      : list_(list), root_(root), place_(place), listener_(listener), files_(place.files),
        ahead_(DescriptorsToSpare() ? ahead : ListAhead::kOff) {
    if (ahead_ == ListAhead::kAlways) StartAhead();
  }

  // Walks the start folder, listed in `contents`.
  void Start(FolderContents contents) {
    if (listing_) listing_->Want(order_, std::string(), contents);
    frames_.push_back({std::string(), std::move(contents)});
    Walked();
  }

 private:
  // A folder being walked: its entries and where its loop stands, so that
  // listing ahead begun part way knows what is still to come. The walk
  // keeps them on a stack of its own, not the program's: no depth of
  // folders can exhaust the program's stack.
  struct Frame {
    std::string relative;  // ends in "/" (empty for the start)
    FolderContents contents;
    size_t next = 0;           // the entry after the one being handled
    uint32_t subfolders = 0;   // subfolders met so far
    uint32_t folderIndex = UINT32_MAX;  // in the list, once a file was added
    bool ended = false;        // the listener said stop
  };

  // Walks the folders on the stack, depth first, each entry in listing order.
  void Walked() {
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.ended || frame.next >= frame.contents.entries.size()) {
        frames_.pop_back();
        // The subfolder number of the folder just left.
        if (!frames_.empty()) order_.pop_back();
        continue;
      }
      const size_t i = frame.next++;
      const auto [offset, kind] = frame.contents.entries[i];
      if (!files_ && !GoOn()) {
        frame.ended = true;
        continue;
      }
      if (files_ && i > 0) {
        // The first entry goes without an event pass and a stop check.
        if (!GoOn()) {
          frame.ended = true;
          continue;
        }
        listener_.EntryPassed();
      }
      const char* name = frame.contents.names.data() + offset;
      if (kind == FolderContents::kSkip) continue;
      if (kind == FolderContents::kFile) {
        if (frame.folderIndex == UINT32_MAX) frame.folderIndex = list_.AddFolder(root_, frame.relative);
        list_.AddEntry(frame.folderIndex, name);
        continue;
      }
      order_.push_back(frame.subfolders++);
      // `frame` may move once the subfolder is pushed.
      std::string sub = frame.relative + name + '/';
      Listing listing = Subfolder(sub);
      if (listing.kind == Listing::kRead) {
        frames_.push_back({std::move(sub), std::move(listing.contents)});
      } else {
        order_.pop_back();
      }
    }
  }

  // The listener's answer; nothing more is listed ahead once it says stop.
  bool GoOn() {
    if (listener_.GoOn()) return true;
    if (listing_) listing_->Stop();
    return false;
  }

  // Lists the subfolder `sub` (or takes its listing made ahead) and tells
  // what the walk must; kRead when its entries are to be walked.
  Listing Subfolder(const std::string& sub) {
    Listing listing;
    // A folder listed ahead had its subfolders wanted as it was listed.
    const bool listedAhead = listing_ && listing_->Take(sub, listing);
    if (listedAhead && OutOfDescriptors(listing)) {
      // The threads ran out of descriptors on it: they end (what they hold
      // goes), and the walk lists it again itself.
      listing_.reset();
      ahead_ = ListAhead::kOff;
    }
    if (!listedAhead || OutOfDescriptors(listing)) {
      listing = ListHere(sub);
      if (listing_ && OutOfDescriptors(listing)) {
        // The threads hold descriptors the walk needs: they end, and the
        // walk goes on alone.
        listing_.reset();
        ahead_ = ListAhead::kOff;
        listing = ListSubfolder(place_, sub);
      }
      if (listing_ && listing.kind == Listing::kRead) listing_->Want(order_, sub, listing.contents);
    }
    if (listing.kind == Listing::kLeftOut) return listing;
    if (listing.kind == Listing::kNotOpened) {
      listener_.FolderNotRead(place_.startPath + sub, listing.error);
      return listing;
    }
    if (!files_) {
      listener_.EntryPassed();
      list_.AddEntry(list_.AddFolder(root_, sub), "");
    }
    // What was read before a listing error is still walked.
    if (listing.error != 0) listener_.FolderNotRead(place_.startPath + sub, listing.error);
    return listing;
  }

  Listing ListHere(const std::string& sub) {
    if (ahead_ != ListAhead::kWhenSlow || listing_) return ListSubfolder(place_, sub);
    disk_.Begin();
    Listing listing = ListSubfolder(place_, sub);
    if (disk_.Waiting()) {
      StartAhead();
      // Everything still to come of the folders being walked.
      if (listing_) {
        std::vector<uint32_t> order;
        for (const Frame& frame : frames_) {
          listing_->Want(order, frame.relative, frame.contents, frame.next, frame.subfolders);
          order.push_back(frame.subfolders - 1);
        }
      }
    }
    return listing;
  }

  void StartAhead() {
    listing_ = std::make_unique<ListingAhead>(place_);
    if (!listing_->Start()) listing_.reset();
  }

  PathList& list_;
  uint32_t root_;
  const WalkPlace& place_;
  WalkListener& listener_;
  bool files_;
  ListAhead ahead_;
  // Listing ahead begins once the walk's own listings wait for the disk.
  DiskWaits disk_;
  std::vector<Frame> frames_;
  std::vector<uint32_t> order_;  // subfolder numbers from the start to the folder being walked
  // Last, so that its threads end before anything they read goes.
  std::unique_ptr<ListingAhead> listing_;
};

std::string WithSlash(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + '/';
}

// Opens `path` as the start of a walk and walks it into `list`.
void WalkFrom(const std::string& path, PathList& list, WalkScope scope, WalkListener& listener, bool files,
              ListAhead ahead) {
  const std::string folder = WithSlash(path);
  platform::Result<platform::Descriptor> opened = platform::OpenFolder(folder);
  if (!opened) {
    // A missing locality yields nothing; one that exists but cannot be
    // opened is said so.
    if (opened.code() != ENOENT && opened.code() != ENOTDIR) listener.FolderNotRead(folder, opened.code());
    return;
  }
  platform::Descriptor fd = std::move(*opened);
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) return;
  const WalkRules rules(static_cast<uint64_t>(st.st_dev), scope);
  if (!rules.StartUsable()) return;
  platform::Descriptor walkFd(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
  if (!walkFd.IsOpen()) return;
  const uint32_t root = list.AddRoot(std::move(fd), folder);
  const WalkPlace place{list.RootDescriptor(root), list.RootPath(root), rules, files};
  FolderContents contents;
  errno = 0;
  const bool whole = ReadFolder(std::move(walkFd), files, contents);
  if (!whole) listener.FolderNotRead(folder, ListingError());
  // What was read before the error is still walked.
  Walk(list, root, place, listener, ahead).Start(std::move(contents));
}

}  // namespace

bool CollectFiles(const std::string& path, bool append, WalkListener& listener, ScanFiles& files,
                  WalkScope scope, ListAhead ahead) {
  if (!append) files.ScanFileList.clear();
  if (platform::KindOfPath(path) == platform::EntryKind::kFile) {
    files.ScanFileList.push_back(path);
    files.FileListStarted = true;
    return false;
  }
  if (path.empty()) return false;
  WalkFrom(path, files.ScanFileList, scope, listener, true, ahead);
  const bool stopped = !listener.GoOn();
  files.FileListStarted = !stopped;
  return stopped;
}

bool CollectFolders(const std::string& start, bool append, WalkListener& listener, PathList& folders,
                    WalkScope scope, ListAhead ahead) {
  if (!append) folders.clear();
  if (start.empty()) return false;
  WalkFrom(start, folders, scope, listener, false, ahead);
  return !listener.GoOn();
}

bool CollectFilesOfDrives(platform::DriveKind kind, WalkListener& listener, ScanFiles& files, int& drivesFound) {
  const std::vector<platform::Drive> DrivesPresent = platform::ListDrivesPresent();
  drivesFound = 0;
  for (const platform::Drive& drive : platform::DrivesOfKind(DrivesPresent, kind)) {
    ++drivesFound;
    if (CollectFiles(drive.root, files.FileListStarted, listener, files, WalkScope::kOneFileSystem)) return true;
  }
  return false;
}

bool CollectFoldersOfDrives(platform::DriveKind kind, WalkListener& listener, PathList& folders,
                            int& drivesFound) {
  const std::vector<platform::Drive> DrivesPresent = platform::ListDrivesPresent();
  drivesFound = 0;
  for (const platform::Drive& drive : platform::DrivesOfKind(DrivesPresent, kind)) {
    const bool append = drivesFound > 0;
    ++drivesFound;
    if (CollectFolders(drive.root, append, listener, folders, WalkScope::kOneFileSystem)) return true;
  }
  return false;
}

bool IsDriveLocality(std::string_view locality) { return locality == "*" || locality == "+"; }

namespace {

platform::DriveKind KindOfDriveLocality(std::string_view locality) {
  return locality == "+" ? platform::kDriveRemote : platform::kDriveFixed;
}

DriveLocalityWalk DriveWalkEnd(bool stopped, int drivesFound) {
  if (stopped) return DriveLocalityWalk::kStopped;
  return drivesFound == 0 ? DriveLocalityWalk::kNoDrive : DriveLocalityWalk::kCollected;
}

}  // namespace

DriveLocalityWalk CollectFilesOfDriveLocality(std::string_view locality, WalkListener& listener,
                                              ScanFiles& files) {
  int drives = 0;
  const bool stopped = CollectFilesOfDrives(KindOfDriveLocality(locality), listener, files, drives);
  return DriveWalkEnd(stopped, drives);
}

DriveLocalityWalk CollectFoldersOfDriveLocality(std::string_view locality, WalkListener& listener,
                                                PathList& folders) {
  int drives = 0;
  const bool stopped = CollectFoldersOfDrives(KindOfDriveLocality(locality), listener, folders, drives);
  return DriveWalkEnd(stopped, drives);
}

const char* NoDriveFoundKey(std::string_view locality) {
  return locality == "+" ? "DlgNoRemoteDriveFound" : "DlgNoLocalDriveFound";
}

bool OnPseudoFileSystem(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  for (const platform::MountRecord& m : platform::ReadMountTable())
    if (m.kind == platform::kMountPseudo && m.device == static_cast<uint64_t>(st.st_dev)) return true;
  return false;
}

}  // namespace qv
