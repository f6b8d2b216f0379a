// Writes the host's sample session played several times over as one recording, without its pauses, so that the
// host's memory can be compared between a session and one many times as long.
//
//   long_sample FILE [REPEATS]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/recording.h"
#include "server/sample_session.h"

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: long_sample FILE [REPEATS]\n");
    return 2;
  }
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 1;
  server::Recording recording;
  const std::vector<server::QxrRecord> sample = server::SampleSessionRecords();
  for (int i = 0; i < repeats; ++i)
    for (const server::QxrRecord& record : sample)
      if (record.kind != server::qxr_kind::kPause) recording.Data(record.bytes, record.kind);
  if (!recording.WriteFile(argv[1])) {
    std::fprintf(stderr, "long_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
