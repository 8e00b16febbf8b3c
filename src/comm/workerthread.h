// The thread on which a worker runs its body and then frees itself.
#pragma once

#include <cstddef>
#include <functional>
#include <system_error>

namespace divezor {

/// Stack size of a worker thread where the platform lets us choose it.
inline constexpr std::size_t kWorkerStackSize = 4194304;

/// Runs `body` once on a new detached thread with a stack of kWorkerStackSize bytes (the
/// platform's default stack where it offers no choice). Returns the error when no thread
/// could be started; `body` has then not run and never will.
std::error_code StartWorkerThread(std::function<void()> body);

} // namespace divezor
