#include "shared/console_run_ui.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/system.h"
#include "shared/escape.h"
#include "shared/walk.h"

namespace qv {
namespace {

// What the signal handlers read and write lives here, at namespace scope:
// a handler can reach no object of ours. Each is a sig_atomic_t (or bytes
// guarded by one).
volatile std::sig_atomic_t interrupted = 0;
// A terminate signal (what a service manager sends to stop a program) was
// seen: it stops the run like Ctrl+C, and no later run starts.
volatile std::sig_atomic_t terminated = 0;
volatile std::sig_atomic_t errIsTerminal = 0;

constexpr char kStoppingText[] = "Stopping... press Ctrl+C again to quit at once\n";
constexpr char kTerminatingText[] = "Stopping on a terminate signal... a second one ends the program at once\n";
constexpr char kClearLine[] = "\r\033[K";

// Rows bound for a file or a pipe are gathered here and written a block at
// a time; a terminal gets each row at once. Static, so that a signal that
// ends the program can still write what is gathered: the handler reads only
// bytes below `blockLength`, which the program sets after they are in place
// and clears only while those signals are held back.
char block[64 * 1024];
volatile std::sig_atomic_t blockLength = 0;
volatile std::sig_atomic_t blockFd = -1;

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to write: the rows are lost with the stream
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// A second Ctrl+C and termination (kill, timeout, a closed terminal) write
// the gathered rows, then end the program the default way, as if nothing had
// caught the signal.
extern "C" void OnTermination(int number) {
  if (blockFd >= 0 && blockLength > 0) WriteAll(blockFd, block, static_cast<size_t>(blockLength));
  std::signal(number, SIG_DFL);
  std::raise(number);
}

// Ctrl+C and SIGTERM: the run stops at its next check, and its statistics,
// log and files are finished as after "Stop".
extern "C" void OnInterrupt(int number) {
  interrupted = 1;
  if (number == SIGTERM) terminated = 1;
  // The next Ctrl+C or SIGTERM of this run ends the program.
  std::signal(SIGINT, OnTermination);
  struct sigaction now{};
  if (::sigaction(SIGTERM, nullptr, &now) == 0 && now.sa_handler == OnInterrupt) std::signal(SIGTERM, OnTermination);
  if (errIsTerminal) (void)!::write(STDERR_FILENO, kClearLine, sizeof kClearLine - 1);
  if (number == SIGTERM)
    (void)!::write(STDERR_FILENO, kTerminatingText, sizeof kTerminatingText - 1);
  else
    (void)!::write(STDERR_FILENO, kStoppingText, sizeof kStoppingText - 1);
}

void WriteBlock() {
  if (blockLength == 0) return;
  sigset_t held, old;
  sigemptyset(&held);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, number);
  ::pthread_sigmask(SIG_BLOCK, &held, &old);
  WriteAll(blockFd, block, static_cast<size_t>(blockLength));
  blockLength = 0;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void AddToBlock(int fd, const std::string& line) {
  if (blockFd != fd) {
    WriteBlock();
    blockFd = fd;
  }
  if (static_cast<size_t>(blockLength) + line.size() > sizeof block) WriteBlock();
  if (line.size() > sizeof block) {
    WriteAll(fd, line.data(), line.size());
    return;
  }
  std::memcpy(block + blockLength, line.data(), line.size());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  blockLength = static_cast<std::sig_atomic_t>(blockLength + static_cast<std::sig_atomic_t>(line.size()));
}

}  // namespace

ConsoleRunUi::ConsoleRunUi(std::FILE* out, std::FILE* err)
    : out_(out), err_(err), live_(::isatty(::fileno(err)) == 1), gathered_(::isatty(::fileno(out)) != 1) {}

ConsoleRunUi::~ConsoleRunUi() {
  PrintPendingRow();
  WriteRows();
  ClearProgressLine();
}

void ConsoleRunUi::CatchInterrupt() {
  errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  interrupted = 0;
  std::signal(SIGINT, OnInterrupt);
  // A signal set aside before (nohup) or caught by others stays so; one of
  // ours is armed again.
  struct sigaction now{};
  if (::sigaction(SIGTERM, nullptr, &now) == 0 &&
      (now.sa_handler == SIG_DFL || now.sa_handler == OnInterrupt || now.sa_handler == OnTermination))
    std::signal(SIGTERM, OnInterrupt);
  if (::sigaction(SIGHUP, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) std::signal(SIGHUP, OnTermination);
}

bool ConsoleRunUi::TerminateRequested() { return terminated != 0; }

void ConsoleRunUi::SetStatus(const std::string& text) {
  status_ = text;
  DrawProgressLine();
}

void ConsoleRunUi::SetProgressMaximum(int maximum) { maximum_ = maximum; }

void ConsoleRunUi::SetProgress(int position) { position_ = position; }

int ConsoleRunUi::AddRow(const std::string& object, const std::string& path,
                         const std::string& status, const std::string& action) {
  PrintPendingRow();
  pendingRow_ = {object, path, status, action};
  pending_ = true;
  return ++rows_;
}

int ConsoleRunUi::AddInfoRow(const std::string& object, const std::string& path,
                             const std::string& status, const std::string& action) {
  if (!quiet_) return AddRow(object, path, status, action);
  // Numbered like any row, so later cell changes still find theirs.
  PrintPendingRow();
  return ++rows_;
}

void ConsoleRunUi::SetCell(int row, int column, const std::string& text) {
  // Only the row not yet printed can still change.
  if (pending_ && row == rows_ && column >= 0 && column < 4)
    pendingRow_[static_cast<size_t>(column)] = text;
}

void ConsoleRunUi::TrimRows(int rows) {
  PrintPendingRow();
  if (rows < rows_) rows_ = rows;
}

void ConsoleRunUi::ShowMessage(MessageKind, const std::string& text) {
  PrintPendingRow();
  WriteRows();
  ClearProgressLine();
  std::fprintf(err_, "%s\n", text.c_str());
  std::fflush(err_);
}

void ConsoleRunUi::ShowProblem(const std::string& text) {
  problemShown_ = true;
  // A problem names a file or folder: shown escaped, as its log line is.
  ShowMessage(MessageKind::kWarning, Escaped(text));
}

void ConsoleRunUi::ProcessPendingEvents() {
  // After a terminate signal every run stops at once.
  if (interrupted || terminated) {
    interrupted = 0;
    RequestStop();
  }
  // Gathered rows wait no longer than a moment, however long the files
  // after them take.
  if (gathered_ && blockLength > 0 && std::chrono::steady_clock::now() - gatheredSince_ > kLongestRowWait)
    WriteRows();
}

void ConsoleRunUi::FinishRun(bool printStatus) {
  PrintPendingRow();
  WriteRows();
  ClearProgressLine();
  if (runStopped_) {
    stopped_ = true;
    std::fputs("Stopped.\n", err_);
    std::fflush(err_);
  }
  if (printStatus) std::fprintf(out_, "%s\n", Escaped(status_).c_str());
  std::fflush(out_);
  runStopped_ = false;
  // A Ctrl+C that came after the run's last pass belongs to no run.
  CatchInterrupt();
}

void ConsoleRunUi::PrintPendingRow() {
  if (!pending_) return;
  pending_ = false;
  ClearProgressLine();
  // Escaped, so that a name can neither add a cell nor a line.
  std::string line;
  for (size_t i = 0; i < pendingRow_.size(); ++i) {
    if (i > 0) line += '\t';
    AppendEscaped(line, pendingRow_[i]);
  }
  line += '\n';
  if (!gathered_) {
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
    return;
  }
  if (blockLength == 0) gatheredSince_ = std::chrono::steady_clock::now();
  AddToBlock(::fileno(out_), line);
}

void ConsoleRunUi::WriteRows() {
  if (gathered_) WriteBlock();
}

void ConsoleRunUi::ClearProgressLine() {
  if (!lineShown_) return;
  std::fputs(kClearLine, err_);
  std::fflush(err_);
  lineShown_ = false;
}

void ConsoleRunUi::DrawProgressLine() {
  if (!live_) return;
  std::string line;
  if (maximum_ > 0)
    line.append("[").append(std::to_string(position_)).append("/").append(std::to_string(maximum_ + 1)).append("] ");
  AppendEscaped(line, status_);
  if (line.size() > 150) {
    // Cut between characters, never inside one.
    size_t head = 70, tail = line.size() - 77;
    while (head > 0 && (static_cast<unsigned char>(line[head]) & 0xC0) == 0x80) --head;
    while (tail < line.size() && (static_cast<unsigned char>(line[tail]) & 0xC0) == 0x80) ++tail;
    line = line.substr(0, head) + "..." + line.substr(tail);
  }
  std::fprintf(err_, "%s%s", kClearLine, line.c_str());
  std::fflush(err_);
  lineShown_ = true;
}

InfoRequest InfoRequested(const std::vector<std::string>& arguments, bool consoleMode) {
  for (const std::string& a : arguments) {
    if (a == "--help" || a == "-h" || (consoleMode && a == "/?")) return InfoRequest::kUsage;
    if (a == "--version") return InfoRequest::kVersion;
  }
  return InfoRequest::kNone;
}

bool AnswerInfoRequest(const std::vector<std::string>& arguments, bool consoleMode, const char* usage,
                       const char* program) {
  switch (InfoRequested(arguments, consoleMode)) {
    case InfoRequest::kUsage:
      std::fputs(usage, stdout);
      return true;
    case InfoRequest::kVersion:
      std::printf("%s (Quarvex) %s\n", program, QV_VERSION);
      return true;
    case InfoRequest::kNone:
      break;
  }
  return false;
}

void ReportIgnoredArguments(const std::vector<std::string>& arguments,
                            const std::function<bool(std::string_view)>& isOption,
                            std::FILE* err) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a.empty() || isOption(a)) continue;
    if (i == 0) continue;  // the locality
    std::fprintf(err, "Ignored argument: %s\n", a.c_str());
  }
  std::fflush(err);
}

void ReportNothingAsked(const char* program, const std::string& why, const char* usage, std::FILE* err) {
  const std::string_view text(usage);
  const std::string_view line = text.substr(0, text.find('\n'));
  std::fprintf(err, "%s: %s: nothing was checked.\n%.*s (%s --help lists every option)\n", program, why.c_str(),
               static_cast<int>(line.size()), line.data(), program);
  std::fflush(err);
}

bool ReportMissingLocality(const std::string& locality, std::FILE* err) {
  if (locality.empty() || IsDriveLocality(locality)) return false;
  if (!platform::PathMissing(locality)) return false;
  std::fprintf(err, "No such file or folder: %s\n", locality.c_str());
  std::fflush(err);
  return true;
}

}  // namespace qv
