#pragma once

#include <string>
#include <vector>

namespace planecut {

// A link to an expression kernel started as a child process, spoken to in packets over the
// child's standard input and output. One environment, one link; used from one thread.
//
// Wire format, the same in both directions: a stream of tokens, every number little-endian.
//   'F' u32 argCount u32 nameLength name    a function head; its argCount arguments follow
//   'S' u32 length bytes                    a string (UTF-8, no terminator)
//   'I' i64                                 an integer
//   'R' f64                                 a real number (IEEE 754 binary64)
//   'E'                                     end of packet
// A packet is one expression, a function head with its arguments, followed by 'E'. The head's
// name gives the packet kind that MLNextPacket answers. Arrays travel as nested "List" heads
// whose leaves are numbers, all at the same depth.
//
// The ML... operations return 1 on success and 0 on failure, except MLNextPacket (a packet
// code, kIllegalPacket on failure). Once a read or write fails (the kernel ended, a malformed
// token) the link stays failed and every operation returns failure at once.

struct MLEnvironment;
struct MLink;

constexpr int kIllegalPacket = 0;    // the link failed or the stream is malformed
constexpr int kInputNamePacket = 1;  // "InputNamePacket": the kernel waits for input
constexpr int kTextPacket = 2;       // "TextPacket": printed output
constexpr int kReturnPacket = 3;     // "ReturnPacket": the result of an evaluation
constexpr int kMessagePacket = 4;    // "MessagePacket": a warning or error
constexpr int kOtherPacket = 5;      // any other head

// The environment that links are opened in; parameters are unused and may be null.
MLEnvironment* MLInitialize(const void* parameters);
void MLDeinitialize(MLEnvironment* env);

// Opens a link from "-linkname" <command line> and "-linkmode" "launch": the command line is
// split into words (blanks separate, single or double quotes group, nothing else is special)
// and started directly, without a shell, searched on PATH when it has no slash. Null, after
// one line saying why, when the arguments are incomplete or the command cannot be started.
MLink* MLOpen(int argc, const char* const* argv);
// Ends the link: the kernel sees the end of its input and is given two seconds to exit before
// it is terminated.
void MLClose(MLink* link);

int MLPutFunction(MLink* link, const char* name, int argCount);
int MLPutString(MLink* link, const char* text);
// Ends the packet and sends everything put so far.
int MLEndPacket(MLink* link);
// Skips what is left of the current packet, reads the next packet's head and returns its kind.
int MLNextPacket(MLink* link);
// Skips what is left of the current packet.
int MLNewPacket(MLink* link);
// Reads a number (integer or real) as a float.
int MLGetFloat(MLink* link, float* value);
// Reads a rectangular nested list of numbers: the elements flat in row-major order, the size
// of each level, the head of each level and the number of levels.
int MLGetFloatArray(MLink* link, std::vector<float>& data, std::vector<int>& dims,
                    std::vector<std::string>& heads, int& depth);

// Words of a command line as MLOpen splits them; false for an unterminated quote.
bool splitCommandLine(const std::string& line, std::vector<std::string>& words);

// ---- the process-wide kernel session ----

// The command line that starts the kernel: the environment variable PLANECUT_KERNEL when set
// and not empty, else the kernel's standard install location.
std::string kernelCommand();
// Starts the kernel and opens the link; 0 when it is open, 1 on failure.
int mathConnect();
// Closes the link and the environment; nothing happens without an open link.
void mathDisconnect();
// Sends EvaluatePacket[ToExpression[expression]], skips packets up to the return packet and
// reads a float from it; returns MLGetFloat's status, 0 (with one line) without an open link or
// when the link fails while waiting.
int mathEvalFloat(const char* expression, float& value);
// The same for a nested list of numbers, delivered flat.
int mathEvalFloatArray(const char* expression, std::vector<float>& values);

}  // namespace planecut
