#pragma once
// Included ahead of every source that uses Boost.Interprocess (the build adds it to the command line), so that all
// of them, writer and readers, see one configuration:
// - named shared memory, queues and named mutexes are files in the program's shared directory (the library's
//   emulation, which the program's get_shared_dir places), not POSIX shm or semaphore names in a directory that every
//   user shares, where another user's object of the same name could not be opened;
// - every lock of an interprocess mutex gives up after the time-out that the build sets.

#include <boost/interprocess/detail/workaround.hpp>

#undef BOOST_INTERPROCESS_POSIX_SHARED_MEMORY_OBJECTS
#undef BOOST_INTERPROCESS_NAMED_MUTEX_USES_POSIX_SEMAPHORES
#undef BOOST_INTERPROCESS_NAMED_SEMAPHORE_USES_POSIX_SEMAPHORES

#if !defined(BOOST_INTERPROCESS_ENABLE_TIMEOUT_WHEN_LOCKING) || !defined(BOOST_INTERPROCESS_SHARED_DIR_FUNC)
#error "the interprocess configuration comes from the build"
#endif
