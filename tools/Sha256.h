// SHA-256 digests as lower-case hex, for comparing message parts with other readers.
#pragma once

#include <string>
#include <string_view>

std::string Sha256Hex(std::string_view data);
