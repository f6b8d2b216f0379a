#pragma once
// Reads or writes a whole file through one stream. One object serves one thread; each operation opens and closes
// its stream, so the object can be used for several files in turn.

#include <fstream>
#include <ios>
#include <string>
#include <vector>

class IFileOperations {
 public:
  virtual bool ReadFile(std::string path, std::ios_base::openmode mode, std::vector<uint8_t>& out) = 0;
  virtual bool WriteFile(std::string path, const std::vector<uint8_t>& bytes, std::ios_base::openmode mode) = 0;
  virtual ~IFileOperations() = default;
};

class FileOperations final : public IFileOperations {
 public:
  // The path is a machine path (C:\...). Without the binary bit, line ends arrive as line feeds and the bytes
  // that this saves stay zero at the end of out.
  bool ReadFile(std::string path, std::ios_base::openmode mode, std::vector<uint8_t>& out) override;
  bool WriteFile(std::string path, const std::vector<uint8_t>& bytes, std::ios_base::openmode mode) override;

 private:
  std::fstream stream_;
};
