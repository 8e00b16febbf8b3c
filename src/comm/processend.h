// How the program ends while worker threads may still run.
#pragma once

namespace divezor {

/// Ends the process with `code` at once. Standard output and error are flushed first, but no
/// destructor of a process-wide object runs: a worker still in the middle of an exchange
/// keeps finding the shared texts and the report channel intact until the system ends it
/// with the process. Call it once the window and the application object are gone.
[[noreturn]] void EndProcess(int code);

} // namespace divezor
