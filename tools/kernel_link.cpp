/*
 * Runs a kernel program as a child process and exchanges expressions with it over two pipes, in a
 * stream of tagged tokens. mathConnect opens the one shared link; evaluate then queues a request,
 * sends it with MLEndPacket and skips replies until a return packet comes, whose contents the
 * mathEval functions read. All input passes through fill and readToken. A read or write error
 * marks the link as failed for good, and later calls on it give up at once. The shared link has no
 * lock, so calls must not overlap between threads.
 */
#include "tools/kernel_link.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace planecut {

struct MLEnvironment {
  int links = 0;
};

// One running kernel with its pipe ends and buffers. Tokens collect in out until MLEndPacket
// writes them; in holds bytes already read from the pipe, of which those before inPos have been
// consumed.
struct MLink {
  pid_t pid = -1;
  int toKernel = -1;    // the kernel's standard input
  int fromKernel = -1;  // the kernel's standard output
  // Set on a broken pipe or a malformed stream and not cleared again: once the position in the
  // stream is lost, later tokens can't be trusted.
  bool failed = false;
  bool inPacket = false;  // a packet head has been read but not its end
  std::vector<unsigned char> out;
  std::vector<unsigned char> in;
  std::size_t inPos = 0;
};

namespace {

// Strings and arrays beyond these sizes are taken as a corrupt stream, not allocated.
constexpr std::uint32_t kMaxStringBytes = 64u << 20;
// 2^26 is 67,108,864 elements, or 256 MiB of floats.
constexpr std::size_t kMaxArrayElements = std::size_t{1} << 26;
// readList calls itself once per level, so this also bounds its stack use.
constexpr int kMaxArrayDepth = 64;
// How long MLClose waits for the kernel to exit by itself, and after SIGTERM.
constexpr int kExitWaitMs = 2000;
constexpr int kTermWaitMs = 1000;

const char* const kDefaultKernel =
    "C:\\Program Files\\Wolfram Research\\Mathematica\\4.1\\math -mathlink";

// ---- writing ----

void put8(MLink* l, unsigned char b) { l->out.push_back(b); }
// Low byte first, whatever the host's byte order: 258 goes out as 02 01 00 00. getBytes is the
// inverse.
void put32(MLink* l, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) l->out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Writes with SIGPIPE blocked, so a kernel that has gone away gives EPIPE instead of ending
// this process; a SIGPIPE raised here is taken back before the mask is restored.
bool writeAll(int fd, const unsigned char* p, std::size_t n) {
  sigset_t pipeSet, old, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  sigpending(&pending);
  // A SIGPIPE that was already waiting belongs to someone else and must not be swallowed below.
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  bool ok = true;
  // A pipe may take only part of the data, so p and n advance by what was written and the rest is
  // tried again.
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  if (!ok && errno == EPIPE && !wasPending) {
    // The zero timeout makes sigtimedwait collect the pending signal without waiting for one.
    const timespec zero = {0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

// ---- reading ----

bool fill(MLink* l, std::size_t need) {
  // Blocks until at least need unread bytes are buffered. A read may bring more than that; the
  // surplus stays in the buffer for the following tokens.
  while (l->in.size() - l->inPos < need) {
    // Dropping consumed bytes here, only when more input is needed, keeps the buffer from growing
    // over a long session and avoids moving data on each token.
    if (l->inPos > 0) {
      l->in.erase(l->in.begin(), l->in.begin() + static_cast<std::ptrdiff_t>(l->inPos));
      l->inPos = 0;
    }
    unsigned char buf[65536];
    const ssize_t r = read(l->fromKernel, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    // A result of 0 is end of file, meaning that the kernel has closed its output, and counts as a
    // failure because a token was still expected.
    if (r <= 0) {
      l->failed = true;
      return false;
    }
    l->in.insert(l->in.end(), buf, buf + r);
  }
  return true;
}

bool get8(MLink* l, unsigned char& b) {
  if (!fill(l, 1)) return false;
  b = l->in[l->inPos++];
  return true;
}

// n must be at most 8, the size of v. Nothing is consumed unless all n bytes are there.
bool getBytes(MLink* l, std::size_t n, std::uint64_t& v) {
  if (!fill(l, n)) return false;
  v = 0;
  for (std::size_t i = 0; i < n; ++i)
    v |= static_cast<std::uint64_t>(l->in[l->inPos + i]) << (8 * i);
  l->inPos += n;
  return true;
}

bool get32(MLink* l, std::uint32_t& v) {
  std::uint64_t w;
  if (!getBytes(l, 4, w)) return false;
  v = static_cast<std::uint32_t>(w);
  return true;
}

bool getText(MLink* l, std::string& s) {
  std::uint32_t n;
  if (!get32(l, n)) return false;
  // The length is tested before fill is called, so a corrupt count can't make the link wait for or
  // buffer gigabytes.
  if (n > kMaxStringBytes || !fill(l, n)) {
    l->failed = true;
    return false;
  }
  s.assign(reinterpret_cast<const char*>(&l->in[l->inPos]), n);
  l->inPos += n;
  return true;
}

bool fail(MLink* l) {
  l->failed = true;
  return false;
}

// One token after its tag: a head's argument count and name, or a number's value.
struct Token {
  unsigned char tag = 0;
  std::uint32_t args = 0;
  std::string text;
  double number = 0.0;
};

// The tag alone decides how many bytes follow. A List head with two arguments is 'F', 02 00 00 00,
// 04 00 00 00 and the four letters, 13 bytes in all; its arguments follow as tokens of their own.
bool readToken(MLink* l, Token& t) {
  if (!get8(l, t.tag)) return false;
  std::uint64_t w;
  switch (t.tag) {
    case 'F':
      return get32(l, t.args) && getText(l, t.text);
    case 'S':
      return getText(l, t.text);
    case 'I':
      if (!getBytes(l, 8, w)) return false;
      // Integers beyond 2^53 in size are rounded here, as a double can't hold each of them
      // exactly.
      t.number = static_cast<double>(static_cast<std::int64_t>(w));
      return true;
    case 'R':
      if (!getBytes(l, 8, w)) return false;
      std::memcpy(&t.number, &w, sizeof t.number);
      return true;
    case 'E':
      return true;
    default:
      // The length of an unknown token can't be known, so there is no way to find the start of the
      // next one.
      return fail(l);
  }
}

// Skips tokens up to and including the end of the current packet.
bool skipPacket(MLink* l) {
  // Arguments follow their heads in one flat sequence and the first 'E' ends the packet, so no
  // nesting has to be counted.
  Token t;
  while (readToken(l, t))
    if (t.tag == 'E') {
      l->inPacket = false;
      return true;
    }
  return false;
}

int packetCode(const std::string& head) {
  if (head == "ReturnPacket") return kReturnPacket;
  if (head == "TextPacket") return kTextPacket;
  if (head == "InputNamePacket") return kInputNamePacket;
  if (head == "MessagePacket") return kMessagePacket;
  return kOtherPacket;
}

// Reads the arguments of a "List" head at `level` into data; every level keeps one size and
// every number must sit at the same level.
bool readList(MLink* l, std::uint32_t args, int level, std::vector<float>& data,
              std::vector<int>& dims, int& leafLevel) {
  // For {{1,2},{3,4}} the outer call sets dims to (2), the first inner one extends it to (2,2) and
  // its first number sets leafLevel to 2; the second inner list must then match. A refusal for
  // shape does not mark the link as failed, since the rest of the packet can still be skipped.
  if (level >= kMaxArrayDepth) return false;
  if (static_cast<int>(dims.size()) == level) dims.push_back(static_cast<int>(args));
  if (dims[static_cast<std::size_t>(level)] != static_cast<int>(args)) return false;
  for (std::uint32_t i = 0; i < args; ++i) {
    Token t;
    if (!readToken(l, t)) return false;
    if (t.tag == 'F') {
      // A leafLevel of level + 1 means that numbers were already found directly in lists of this
      // level, so a list beside them, as in {1,{2}}, is refused.
      if (t.text != "List" || leafLevel == level + 1) return false;
      if (!readList(l, t.args, level + 1, data, dims, leafLevel)) return false;
    } else if (t.tag == 'I' || t.tag == 'R') {
      if (leafLevel < 0) leafLevel = level + 1;
      if (leafLevel != level + 1 || data.size() >= kMaxArrayElements) return false;
      data.push_back(static_cast<float>(t.number));
    } else {
      return false;
    }
  }
  // An empty list fixes no leaf level of its own; its depth is where it stands.
  if (args == 0 && leafLevel < 0) leafLevel = level + 1;
  return true;
}

// Polls every 10 ms and also reaps the child, so no zombie is left once it returns true. ECHILD
// means there is no such child left to wait for and counts as exited.
bool waitExit(pid_t pid, int ms) {
  for (int waited = 0;; waited += 10) {
    int status;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (waited >= ms) return false;
    const timespec tenMs = {0, 10 * 1000 * 1000};
    nanosleep(&tenMs, nullptr);
  }
}

// Both are set or both are null between calls of mathConnect and mathDisconnect.
MLEnvironment* gEnv = nullptr;
MLink* gLink = nullptr;

}  // namespace

// Quotes group blanks and vanish: "a b" -c gives the two words a b and -c, and a quoted part
// touching other text joins the same word. A backslash is an ordinary character. On an
// unterminated quote words may already hold the earlier words.
bool splitCommandLine(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : line) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      // Set at the quote itself, so that an empty pair of quotes still yields an empty word.
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote) return false;
  if (inWord) words.push_back(word);
  return true;
}

MLEnvironment* MLInitialize(const void*) { return new MLEnvironment; }

void MLDeinitialize(MLEnvironment* env) { delete env; }

MLink* MLOpen(int argc, const char* const* argv) {
  const char* name = nullptr;
  const char* mode = nullptr;
  // Arguments are taken as option and value pairs; a repeated option overrides the earlier one.
  for (int i = 0; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "-linkname") == 0) name = argv[i + 1];
    if (std::strcmp(argv[i], "-linkmode") == 0) mode = argv[i + 1];
  }
  if (!name || !mode || std::strcmp(mode, "launch") != 0) {
    std::printf("A kernel link needs -linkname and -linkmode launch.\n");
    return nullptr;
  }
  std::vector<std::string> words;
  if (!splitCommandLine(name, words) || words.empty()) {
    std::printf("The kernel command line <%s> is empty or has an unterminated quote.\n", name);
    return nullptr;
  }
  // These pointers lead into the strings of words, which must stay unchanged until the spawn call
  // is done. The closing null ends the argument list.
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);

  int toKernel[2], fromKernel[2];
  // Close-on-exec matters for this side's ends: a kernel that inherited the write end of its own
  // input would not see end of file when MLClose closes it.
  if (pipe2(toKernel, O_CLOEXEC) != 0) {
    std::printf("Can't create the kernel link: %s.\n", std::strerror(errno));
    return nullptr;
  }
  if (pipe2(fromKernel, O_CLOEXEC) != 0) {
    std::printf("Can't create the kernel link: %s.\n", std::strerror(errno));
    close(toKernel[0]);
    close(toKernel[1]);
    return nullptr;
  }
  // dup2 onto 0 and 1 clears close-on-exec there; every other end closes at exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toKernel[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromKernel[1], 1);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The kernel has its own copies by now. If this process kept the write end of fromKernel open, a
  // read after the kernel's exit would block instead of reporting end of file.
  close(toKernel[0]);
  close(fromKernel[1]);
  // posix_spawnp returns the error number itself, so err and not errno is turned into text.
  if (err != 0) {
    std::printf("Can't start the kernel <%s>: %s.\n", args[0], std::strerror(err));
    close(toKernel[1]);
    close(fromKernel[0]);
    return nullptr;
  }
  auto* link = new MLink;
  link->pid = pid;
  link->toKernel = toKernel[1];
  link->fromKernel = fromKernel[0];
  return link;
}

// Closing the pipes first lets the kernel see the end of its input and exit by itself. Signals
// follow only if it stays, and the waits add up to about four seconds at most.
void MLClose(MLink* link) {
  if (!link) return;
  close(link->toKernel);
  close(link->fromKernel);
  if (!waitExit(link->pid, kExitWaitMs)) {
    kill(link->pid, SIGTERM);
    if (!waitExit(link->pid, kTermWaitMs)) {
      kill(link->pid, SIGKILL);
      waitExit(link->pid, kTermWaitMs);
    }
  }
  delete link;
}

// Only queues the head. The caller must follow it with exactly argCount arguments, which may be
// heads themselves.
int MLPutFunction(MLink* link, const char* name, int argCount) {
  if (link->failed || argCount < 0) return 0;
  const std::size_t n = std::strlen(name);
  put8(link, 'F');
  put32(link, static_cast<std::uint32_t>(argCount));
  put32(link, static_cast<std::uint32_t>(n));
  link->out.insert(link->out.end(), name, name + n);
  return 1;
}

int MLPutString(MLink* link, const char* text) {
  if (link->failed) return 0;
  const std::size_t n = std::strlen(text);
  if (n > kMaxStringBytes) return 0;
  put8(link, 'S');
  put32(link, static_cast<std::uint32_t>(n));
  link->out.insert(link->out.end(), text, text + n);
  return 1;
}

// The queued tokens leave the process here and not before. The buffer is emptied even after a
// failed write, so no part of an old request can lead the next one.
int MLEndPacket(MLink* link) {
  if (link->failed) return 0;
  put8(link, 'E');
  const bool ok = writeAll(link->toKernel, link->out.data(), link->out.size());
  link->out.clear();
  if (!ok) link->failed = true;
  return ok ? 1 : 0;
}

int MLNextPacket(MLink* link) {
  if (link->failed) return kIllegalPacket;
  // A caller may leave a packet half read; its remains have to go first, or they would be taken
  // for the next head.
  if (link->inPacket && !skipPacket(link)) return kIllegalPacket;
  Token t;
  if (!readToken(link, t)) return kIllegalPacket;
  if (t.tag != 'F') {
    fail(link);
    return kIllegalPacket;
  }
  link->inPacket = true;
  return packetCode(t.text);
}

int MLNewPacket(MLink* link) {
  if (link->failed) return 0;
  if (!link->inPacket) return 1;
  return skipPacket(link) ? 1 : 0;
}

int MLGetFloat(MLink* link, float* value) {
  if (link->failed) return 0;
  Token t;
  if (!readToken(link, t)) return 0;
  // Only the number is consumed. The end of the packet stays in the stream, and inPacket makes the
  // next MLNextPacket skip it.
  if (t.tag == 'I' || t.tag == 'R') {
    *value = static_cast<float>(t.number);
    return 1;
  }
  // Something else stands in its place (a string, a head): the rest of the packet is skipped by
  // the next MLNextPacket or MLNewPacket, so a head's arguments need no special handling here.
  return 0;
}

// A 2 x 3 array gives depth 2, dims (2,3), six values row by row and the head "List" twice. Data
// gathered before a mismatch is cleared, so a result of 0 leaves the outputs empty.
int MLGetFloatArray(MLink* link, std::vector<float>& data, std::vector<int>& dims,
                    std::vector<std::string>& heads, int& depth) {
  data.clear();
  dims.clear();
  heads.clear();
  depth = 0;
  if (link->failed) return 0;
  Token t;
  if (!readToken(link, t)) return 0;
  int leafLevel = -1;
  if (t.tag != 'F' || t.text != "List" || !readList(link, t.args, 0, data, dims, leafLevel) ||
      leafLevel != static_cast<int>(dims.size())) {
    data.clear();
    dims.clear();
    return 0;
  }
  depth = static_cast<int>(dims.size());
  heads.assign(dims.size(), "List");
  return 1;
}

std::string kernelCommand() {
  const char* env = std::getenv("PLANECUT_KERNEL");
  // A variable that is set but empty counts as not set.
  return env && *env ? env : kDefaultKernel;
}

// Returns 0 on success, also when a link is already open, and 1 on failure: the opposite sense to
// the mathEval functions.
int mathConnect() {
  if (gLink) return 0;
  gEnv = MLInitialize(nullptr);
  if (!gEnv) return 1;
  const std::string command = kernelCommand();
  const char* argv[] = {"-linkname", command.c_str(), "-linkmode", "launch", nullptr};
  gLink = MLOpen(4, argv);
  if (!gLink) {
    MLDeinitialize(gEnv);
    gEnv = nullptr;
    return 1;
  }
  return 0;
}

// The link goes before its environment. Resetting both pointers makes a second call do nothing and
// lets mathConnect start a new kernel.
void mathDisconnect() {
  if (gLink) MLClose(gLink);
  if (gEnv) MLDeinitialize(gEnv);
  gLink = nullptr;
  gEnv = nullptr;
}

namespace {

// Sends the expression and waits for the return packet; false (with one line) on failure.
bool evaluate(const char* expression) {
  if (!gLink) {
    std::printf("No kernel link is open.\n");
    return false;
  }
  // Builds EvaluatePacket[ToExpression[text]]. The results are not tested here because a failed
  // write marks the link, which MLNextPacket then reports as an illegal packet.
  MLPutFunction(gLink, "EvaluatePacket", 1);
  MLPutFunction(gLink, "ToExpression", 1);
  MLPutString(gLink, expression);
  MLEndPacket(gLink);
  int code;
  while ((code = MLNextPacket(gLink)) != kReturnPacket) {
    // A dead or garbled link never delivers the return packet: stop instead of waiting for ever.
    if (code == kIllegalPacket) {
      std::printf("The kernel link failed before the result of <%s> arrived.\n", expression);
      return false;
    }
    MLNewPacket(gLink);
  }
  return true;
}

}  // namespace

int mathEvalFloat(const char* expression, float& value) {
  // After success the stream stands just behind the head of the return packet, so the next token
  // is the value itself. If evaluate fails, value keeps its old content.
  if (!evaluate(expression)) return 0;
  return MLGetFloat(gLink, &value);
}

int mathEvalFloatArray(const char* expression, std::vector<float>& values) {
  // A failure here leaves values as it was, while a result that isn't a regular array of numbers,
  // such as a single number, empties it.
  if (!evaluate(expression)) return 0;
  std::vector<int> dims;
  std::vector<std::string> heads;
  int depth = 0;
  return MLGetFloatArray(gLink, values, dims, heads, depth);
}

}  // namespace planecut
