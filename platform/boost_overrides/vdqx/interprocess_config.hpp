#pragma once
// Included ahead of every source that uses Boost.Interprocess (the build adds it to the command line), so that all
// of them, writer and readers, see one configuration:
// - named shared memory and queues are files in the program's shared directory (the library's emulation, which
//   the program's get_shared_dir places), not POSIX shm names in a directory that every user shares;
// - every lock of an interprocess mutex gives up after the time-out that the build sets.

#include <boost/interprocess/detail/workaround.hpp>

#undef BOOST_INTERPROCESS_POSIX_SHARED_MEMORY_OBJECTS

#if !defined(BOOST_INTERPROCESS_ENABLE_TIMEOUT_WHEN_LOCKING) || !defined(BOOST_INTERPROCESS_SHARED_DIR_FUNC)
#error "the interprocess configuration comes from the build"
#endif
