#pragma once
// Which lock guards what, said so that clang checks it (-Wthread-safety, the
// thread-safety build of scripts/sanitize.sh): mark a field GUARDED_BY(lock)
// and a function that must be called with the lock held REQUIRES(lock). Other
// compilers see no annotations. TMutex and TLock are std::mutex and
// std::unique_lock as clang's analysis understands them; a wait on a
// condition is written as a loop over TLock::Wait, so that the condition is
// read where the analysis knows the lock is held.
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define STATION_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define STATION_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) STATION_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY STATION_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) STATION_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) STATION_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) STATION_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) STATION_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) STATION_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace win {

class CAPABILITY("mutex") TMutex {
 public:
  void lock() ACQUIRE() { F.lock(); }
  void unlock() RELEASE() { F.unlock(); }

 private:
  friend class TLock;
  std::mutex F;
};

// Holds M from construction to destruction.
class SCOPED_CAPABILITY TLock {
 public:
  explicit TLock(TMutex& M) ACQUIRE(M) : F(M.F) {}
  ~TLock() RELEASE() {}
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

  // Releases the lock until Condition is notified (or wakes spuriously), then
  // holds it again: call it in a loop over what is waited for.
  void Wait(std::condition_variable& Condition) { Condition.wait(F); }

 private:
  std::unique_lock<std::mutex> F;
};

}  // namespace win
