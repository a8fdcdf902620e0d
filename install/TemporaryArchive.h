// The payload's temporary copy, "Setup_files.zip" in the run's private
// folder. The file is created with no sharing at all and stays open from
// its first byte to the end of the extraction, which reads it through that
// same handle (the engine's stream route): no other process can open,
// replace, alter or delete it in between, and nothing is reopened by name.
#pragma once

#include <memory>
#include <string>

#include "unzip/streams.h"

namespace install {

class TemporaryArchive {
 public:
  TemporaryArchive() = default;
  ~TemporaryArchive() { Remove(); }
  TemporaryArchive(const TemporaryArchive&) = delete;
  TemporaryArchive& operator=(const TemporaryArchive&) = delete;

  // Writes the raw-data resource `resource` of our own module into
  // `folder` (ending in '\') and keeps the file open. Throws
  // std::runtime_error with the reason when either fails.
  void Write(const std::wstring& folder, const std::wstring& resource);
  // The archive's path; empty before Write and after Remove.
  const std::wstring& Path() const { return path_; }
  // The open file, positioned at its start; only valid after Write.
  tl::unzip::TStream32& Stream() { return *stream_; }
  // Closes and deletes the archive; safe to call more than once.
  void Remove();

 private:
  std::wstring path_;
  std::unique_ptr<tl::unzip::TFileStream32> stream_;
};

}  // namespace install
