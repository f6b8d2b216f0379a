/*
 * Publishes performance counters through the provider calls and reads them back with
 * win32::ReadCounterInstance, both within one process and from another. A provider is started,
 * given its counter set, and only then asked for an instance; counters are bound to variables
 * whose changes readers should see. The last test breaks that order and the template's sizes to
 * check the errors. The GUIDs and the template are shared by all the tests.
 */
#include "win32/perf_counters.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "win32/machine_testing.h"
#include "win32/process.h"

namespace {

// Not const, because PerfStartProviderEx takes a pointer to a modifiable GUID.
GUID kProvider = {0x1886a7bd, 0x0b15, 0x4cc2, {0xbb, 0xff, 0xf5, 0xf0, 0x1e, 0x9a, 0xe1, 0x03}};
const GUID kCounterSet = {0xae21751e, 0x4c08, 0x4b76, {0xa6, 0x74, 0x7f, 0x29, 0x23, 0xd4, 0x22, 0xc8}};

// The counter descriptions must follow the header directly, since PerfSetCounterSetInfo receives a
// pointer to the header and the size of the whole block.
struct CounterSetTemplate {
  PERF_COUNTERSET_INFO info;
  PERF_COUNTER_INFO counters[3];
};

CounterSetTemplate MakeTemplate() {
  CounterSetTemplate t{};
  t.info = {kCounterSet, kProvider, 3, PERF_COUNTERSET_MULTI_INSTANCES};
  // The last field is the counter's offset in the instance. The first two counters are by
  // reference, so their slots are eight bytes apart, enough for a pointer, although the value is a
  // ULONG of four. The third holds its value in place.
  t.counters[0] = {1, PERF_COUNTER_RAWCOUNT, PERF_ATTRIB_BY_REFERENCE, sizeof(ULONG), PERF_DETAIL_NOVICE, 0, 0};
  t.counters[1] = {2, PERF_COUNTER_RAWCOUNT, PERF_ATTRIB_BY_REFERENCE, sizeof(ULONG), PERF_DETAIL_NOVICE, 0, 8};
  t.counters[2] = {3, PERF_COUNTER_LARGE_RAWCOUNT, 0, sizeof(ULONGLONG), PERF_DETAIL_NOVICE, 0, 16};
  return t;
}

// Starts a provider with its counter set and one instance, as a session opens it.
struct PublishedInstance {
  HANDLE provider = nullptr;
  PPERF_COUNTERSET_INSTANCE instance = nullptr;
  std::u16string name;

  // Stops at the first step that fails and returns false. Nothing here stops the provider again,
  // so that is left to the caller. The instance is named after the process, for example
  // quillex_1234 for process 1234, which lets another process work out the name.
  bool Start() {
    PERF_PROVIDER_CONTEXT context{};
    context.ContextSize = sizeof context;
    if (PerfStartProviderEx(&kProvider, &context, &provider) != ERROR_SUCCESS) return false;
    CounterSetTemplate t = MakeTemplate();
    if (PerfSetCounterSetInfo(provider, &t.info, sizeof t) != ERROR_SUCCESS) return false;
    const std::string pid = std::to_string(GetCurrentProcessId());
    name = u"quillex_" + std::u16string(pid.begin(), pid.end());
    instance = PerfCreateInstance(provider, &kCounterSet, name.c_str(), 0);
    return instance != nullptr;
  }
};

class PerfCountersTest : public ::testing::Test {
 protected:
  win32::testing::ScopedTestMachine machine_;
};

TEST_F(PerfCountersTest, ReadersSeeReferencedWordsAsTheyChange) {
  PublishedInstance published;
  ASSERT_TRUE(published.Start());
  uint32_t frames = 5;
  // The counter keeps the address, not the value 5, so the variable must live until the instance
  // or provider is gone.
  ASSERT_EQ(PerfSetCounterRefValue(published.provider, published.instance, 1, &frames), ERROR_SUCCESS);
  // The template has counters 1 to 3 only.
  EXPECT_EQ(PerfSetCounterRefValue(published.provider, published.instance, 99, &frames), ERROR_NOT_FOUND);

  // The writer changes the word without telling anyone, atomically as the driver does: the sampler reads beside it.
  std::atomic_ref<uint32_t>(frames).store(17, std::memory_order_relaxed);
  const auto reading = win32::ReadCounterInstance(kCounterSet, published.name);
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->processId, GetCurrentProcessId());
  EXPECT_EQ(reading->values.at(1), 17u);
  EXPECT_EQ(reading->values.at(2), 0u);  // never bound
  EXPECT_EQ(reading->values.at(3), 0u);

  // Deleting the instance hides it from readers while the provider itself is still running, so the
  // provider can then be stopped once, and only once.
  EXPECT_EQ(PerfDeleteInstance(published.provider, published.instance), ERROR_SUCCESS);
  EXPECT_FALSE(win32::ReadCounterInstance(kCounterSet, published.name));
  EXPECT_EQ(PerfStopProvider(published.provider), ERROR_SUCCESS);
  EXPECT_EQ(PerfStopProvider(published.provider), ERROR_INVALID_HANDLE);
}

TEST_F(PerfCountersTest, AnotherProcessReadsTheCounters) {
  // The child reports over "ready" that its counters are published, and waits on "done" until the
  // parent has read them. The fork comes after the fixture made the machine, so both processes use
  // the same folder.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    PublishedInstance published;
    static uint32_t frames = 0;
    const bool started = published.Start() &&
                         PerfSetCounterRefValue(published.provider, published.instance, 1, &frames) == ERROR_SUCCESS;
    // Writers update a referenced word as the driver does, atomically, while the sampler reads it.
    std::atomic_ref<uint32_t>(frames).store(1234, std::memory_order_relaxed);
    const char answer = started ? 'y' : 'n';
    (void)!write(ready[1], &answer, 1);
    // Blocks here to keep the provider running while the parent reads.
    char byte;
    (void)!read(done[0], &byte, 1);
    PerfStopProvider(published.provider);
    // Leaves without running destructors or exit handlers, so the child does not remove the
    // machine folder the parent still uses, nor go on to other tests.
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  const std::string pid = std::to_string(child);
  const std::u16string name = u"quillex_" + std::u16string(pid.begin(), pid.end());
  // The provider copies referenced words into the shared file on its sampling period.
  std::optional<win32::CounterInstanceReading> reading;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The instance can be visible before the new value has been sampled, so the loop waits for 1234
  // and not just for a reading. It gives up after five seconds, and the checks below then report
  // what was last seen.
  do {
    reading = win32::ReadCounterInstance(kCounterSet, name);
    if (reading && reading->values[1] == 1234) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(win32::kCounterSampleMilliseconds));
  } while (std::chrono::steady_clock::now() < deadline);
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->values[1], 1234u);
  EXPECT_EQ(reading->processId, static_cast<DWORD>(child));
  (void)!write(done[1], "x", 1);
  // Waiting for the child to end guarantees that it has stopped its provider before the next read.
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(win32::ReadCounterInstance(kCounterSet, name));  // stopping the provider took it away
}

TEST_F(PerfCountersTest, AnInstanceNeedsItsCounterSetAndAValidTemplate) {
  HANDLE provider = nullptr;
  PERF_PROVIDER_CONTEXT context{};
  context.ContextSize = sizeof context;
  ASSERT_EQ(PerfStartProviderEx(&kProvider, &context, &provider), ERROR_SUCCESS);
  // The provider is running but has been told of no counter set yet.
  EXPECT_EQ(PerfCreateInstance(provider, &kCounterSet, u"quillex_1", 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  CounterSetTemplate t = MakeTemplate();
  // One byte too few for the three counters the header announces.
  EXPECT_EQ(PerfSetCounterSetInfo(provider, &t.info, sizeof t - 1), ERROR_INVALID_PARAMETER);
  // The size now fits the real block, but a million counters would reach far past its end, so the
  // count has to be checked against the size.
  t.info.NumCounters = 1000000;
  EXPECT_EQ(PerfSetCounterSetInfo(provider, &t.info, sizeof t), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(PerfStopProvider(provider), ERROR_SUCCESS);
  context.ContextSize = 8;
  EXPECT_EQ(PerfStartProviderEx(&kProvider, &context, &provider), ERROR_INVALID_PARAMETER);
  // The variable still held the old handle, so the failed start must have cleared it.
  EXPECT_EQ(provider, nullptr);
}

}  // namespace
