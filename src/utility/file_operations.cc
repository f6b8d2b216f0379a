#include "utility/file_operations.h"

#include <algorithm>

#include "utility/text_conversion.h"
#include "win32/files.h"

namespace {

// The machine's text files end their lines with a carriage return and a line feed; a stream opened without the
// binary bit sees a line feed alone, as it would on the system the files come from.
std::vector<uint8_t> FromTextMode(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> lines(bytes.size(), 0);
  size_t written = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    lines[written++] = bytes[i];
  }
  return lines;
}

std::vector<uint8_t> ToTextMode(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> text;
  text.reserve(bytes.size());
  for (const uint8_t byte : bytes) {
    if (byte == '\n') text.push_back('\r');
    text.push_back(byte);
  }
  return text;
}

std::string HostPathOf(const std::string& path) {
  return win32::HostPath(WidenByByte(path).c_str());
}

}  // namespace

bool FileOperations::ReadFile(std::string path, std::ios_base::openmode mode, std::vector<uint8_t>& out) {
  const std::string host = HostPathOf(path);
  if (host.empty()) return false;
  stream_.open(host, mode | std::ios_base::binary);
  if (!stream_.is_open()) return false;
  stream_.seekg(0, std::ios_base::end);
  const std::streamoff size = stream_.tellg();
  stream_.seekg(0, std::ios_base::beg);
  if (size > 0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    stream_.read(reinterpret_cast<char*>(bytes.data()), size);
    out = (mode & std::ios_base::binary) ? std::move(bytes) : FromTextMode(bytes);
  }
  const bool good = !stream_.bad();
  stream_.close();
  return good;
}

bool FileOperations::WriteFile(std::string path, const std::vector<uint8_t>& bytes, std::ios_base::openmode mode) {
  if (!stream_.is_open()) {
    const std::string host = HostPathOf(path);
    if (host.empty()) return false;
    stream_.open(host, mode | std::ios_base::binary);
  }
  if (!stream_.is_open()) return false;
  const std::vector<uint8_t> written = (mode & std::ios_base::binary) ? bytes : ToTextMode(bytes);
  stream_.write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
  const bool good = !stream_.bad();
  stream_.close();
  return good;
}
