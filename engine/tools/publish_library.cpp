// publish-pluginlib: builds the engine's plug-in library from its readable source list.
// Usage: publish-pluginlib SOURCE OUTPUT. Refuses the whole list on the first problem (message on stderr,
// exit 1) and then leaves OUTPUT as it was; usage errors exit 2.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>

#include "engine/library/library_writer.h"
#include "engine/library/source_list.h"

namespace {

int Publish(const char* sourcePath, const std::string& outputPath) {
  std::ifstream source(sourcePath, std::ios::binary);
  if (!source) {
    std::cerr << "publish-pluginlib: cannot read " << sourcePath << "\n";
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  pluginlib::Library library;
  std::string error;
  if (!pluginlib::ParseSourceList(text, &library, &error)) {
    std::cerr << "publish-pluginlib: " << sourcePath << ": " << error << "\n";
    return 1;
  }
  std::vector<uint8_t> file = pluginlib::WriteLibrary(library);
  if (file.size() > pluginlib::kMaxFileLength) {
    std::cerr << "publish-pluginlib: the library would be " << file.size() << " bytes, above the limit of "
              << pluginlib::kMaxFileLength << "\n";
    return 1;
  }
  // Written beside the target and renamed, so a failed run never leaves a half-written library.
  std::string stage = outputPath + ".tmp";
  {
    std::ofstream out(stage, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) {
      std::remove(stage.c_str());
      std::cerr << "publish-pluginlib: cannot write " << stage << "\n";
      return 1;
    }
  }
  if (std::rename(stage.c_str(), outputPath.c_str()) != 0) {
    std::remove(stage.c_str());
    std::cerr << "publish-pluginlib: cannot replace " << outputPath << "\n";
    return 1;
  }
  std::cout << "publish-pluginlib: " << library.entries.size() << " plug-ins, " << file.size() << " bytes -> "
            << outputPath << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: publish-pluginlib SOURCE OUTPUT\n";
    return 2;
  }
  try {
    return Publish(argv[1], argv[2]);
  } catch (const std::bad_alloc&) {
    std::cerr << "publish-pluginlib: out of memory\n";
    return 1;
  }
}
