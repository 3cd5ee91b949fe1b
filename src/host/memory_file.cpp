#include "host/memory_file.h"

#include <map>

namespace host {

namespace {

using MemoryFiles = std::map<std::string, std::shared_ptr<const std::string>, std::less<>>;

// Allocated on first use only, so a program that never registers a file pays
// one null test per open.
std::unique_ptr<MemoryFiles>& Files() {
  static std::unique_ptr<MemoryFiles> files;
  return files;
}

}  // namespace

void SetMemoryFile(const std::string& path, std::string_view bytes) {
  auto& files = Files();
  if (!files) files = std::make_unique<MemoryFiles>();
  (*files)[path] = std::make_shared<const std::string>(bytes);
}

void RemoveMemoryFile(const std::string& path) {
  auto& files = Files();
  if (files) files->erase(path);
}

void ClearMemoryFiles() {
  Files().reset();
}

std::shared_ptr<const std::string> FindMemoryFile(const std::string& path) {
  const auto& files = Files();
  if (!files) return nullptr;
  auto found = files->find(path);
  return found == files->end() ? nullptr : found->second;
}

}  // namespace host
