#pragma once
// Saves a picture as an 8-bit RGB PNG.

#include <string>

#include "host_window.h"

namespace host {

// False, with a text, when the file cannot be written.
bool SavePng(const Picture& picture, const std::string& path, std::string& error);

}  // namespace host
