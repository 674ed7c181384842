// Writes a library in the file format that library_reader.cpp describes. It does not validate: the publisher
// checks its source first, and the tests use it to build files the reader must refuse.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/library/library.h"

namespace pluginlib {

// May throw std::bad_alloc (the publishing tool's concern, not the engine's).
std::vector<uint8_t> WriteLibrary(const Library& library);

// Recomputes the length field and the CRC trailer of a file image, after a test or the fuzzer edited it.
void SealLibrary(std::vector<uint8_t>* file);

}  // namespace pluginlib
