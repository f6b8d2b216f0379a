/*
 * Serves a file's version information by scanning its bytes for the fixed record, which is the
 * whole of the block handed out. A caller asks for the size, has the block filled, then queries
 * it; the first two steps each read the file again.
 */
#include "win32/version_resources.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win32/files.h"

namespace {

// The fixed record of a file: the first 4-byte-aligned VS_FIXEDFILEINFO by its signature, as a module's resource
// section carries it.
bool FindFixedRecord(LPCWSTR path, VS_FIXEDFILEINFO& record) {
  const std::string host = path ? win32::HostPath(path) : std::string();
  std::ifstream in(host, std::ios_base::binary);
  if (host.empty() || !in) return false;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The bound leaves room for a whole record, so a signature too near the end of the file is not
  // taken.
  for (size_t at = 0; at + sizeof record <= bytes.size(); at += 4) {
    DWORD signature = 0;
    std::memcpy(&signature, bytes.data() + at, sizeof signature);
    if (signature == VS_FFI_SIGNATURE) {
      std::memcpy(&record, bytes.data() + at, sizeof record);
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
  if (handle) *handle = 0;
  VS_FIXEDFILEINFO record{};
  if (!FindFixedRecord(path, record)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  return sizeof record;
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD length, LPVOID data) {
  VS_FIXEDFILEINFO record{};
  // Checked before the file is read, so a short buffer is reported even when the path is bad.
  if (!data || length < sizeof record) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!FindFixedRecord(path, record)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  std::memcpy(data, &record, sizeof record);
  return TRUE;
}

// Answers only the root query, a single backslash. The result points into the caller's block, so
// it is valid only as long as that block is.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) {
  if (!block || !subBlock || !buffer || std::u16string_view(subBlock) != u"\\") return FALSE;
  DWORD signature = 0;
  std::memcpy(&signature, block, sizeof signature);
  if (signature != VS_FFI_SIGNATURE) return FALSE;
  *buffer = const_cast<LPVOID>(block);
  if (length) *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}

}  // extern "C"
