#pragma once

#include <cstdint>
#include <string>

namespace td {

// The temporary directory (TMPDIR, else /tmp) with a trailing "/"; read once, on first use.
const std::string& TemporaryDirectory();

// Whether the caller runs on the thread that started the program (recorded at start-up,
// before main runs).
bool IsMainThread();

// A number that tells the calling thread apart from every other live thread.
std::uint64_t CurrentThreadId();

// Sleeps at least the given time; nothing for 0 or less.
void SleepMilliseconds(int milliseconds);

// Makes writes to a closed peer fail with an error instead of killing the process. Safe to
// call more than once and from any thread.
void IgnoreBrokenPipeSignal();

}  // namespace td
