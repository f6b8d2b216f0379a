#include "utility/library_constants.h"

namespace OrvaneUtility {

namespace {
constexpr int kFirstPrintable = 33;
constexpr int kLastPrintable = 126;
}  // namespace

std::string AlphabetRange(int first, int last) {
  std::string range;
  for (int code = first; code <= last; ++code) range.push_back(static_cast<char>(code));
  return range;
}

const std::string& ClientIdAlphabet() {
  static const std::string alphabet = AlphabetRange(kFirstPrintable, kLastPrintable);
  return alphabet;
}

const std::string kClientInfoVersionKey = "version";

}  // namespace OrvaneUtility
