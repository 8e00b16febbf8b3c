/*
 * Starts a callable on a detached thread, through pthreads where they exist so that the stack size
 * can be set, otherwise through std::thread. Either way a failed start comes back as an error code
 * and zero means started. Nobody can join the thread, so its end must be learned by other means.
 */
#include "comm/workerthread.h"

#include <memory>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define DIVEZOR_HAVE_PTHREAD 1
#endif

namespace divezor {

#ifdef DIVEZOR_HAVE_PTHREAD

std::error_code StartWorkerThread(std::function<void()> body)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes))
        return {error, std::system_category()};
    int error = pthread_attr_setstacksize(&attributes, kWorkerStackSize);
    if (!error)
        error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (!error)
        error = pthread_create(
            &thread, &attributes,
            [](void *argument) -> void * {
                // Takes ownership first, so that the body is destroyed when the thread leaves this
                // function.
                const std::unique_ptr<std::function<void()>> run(
                    static_cast<std::function<void()> *>(argument));
                (*run)();
                return nullptr;
            },
            owned.get());
    pthread_attr_destroy(&attributes);
    // The thread may already have finished and freed the body by now; release() only drops the
    // pointer and never reads through it.
    if (!error)
        owned.release(); // the new thread owns it now
    return {error, std::system_category()};
}

#else

std::error_code StartWorkerThread(std::function<void()> body)
{
    // std::thread offers no stack size; the platform's default stack serves here.
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error &failure) {
        return failure.code();
    }
    return {};
}

#endif

} // namespace divezor
