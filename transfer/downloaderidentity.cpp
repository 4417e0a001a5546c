// The download program's identity as text.

#include "transfer/downloaderidentity.h"

#include <cstdint>

namespace zm {

namespace {

// Reads the decimal number at `at`, up to `end`, that the character `after`
// follows, and steps past both; false for anything else, and for a number
// too large to hold.
bool readNumber(const char*& at, const char* end, char after, std::uint64_t& value) {
  value = 0;
  const char* const first = at;
  for (; at < end && *at >= '0' && *at <= '9'; ++at) {
    const auto digit = static_cast<std::uint64_t>(*at - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (at == first || at == end || *at != after) return false;
  ++at;
  return true;
}

}  // namespace

std::string identityText(const ProcessIdentity& identity) {
  return std::to_string(identity.id) + " " + std::to_string(identity.started) + "\n";
}

bool readIdentity(const char* text, std::size_t length, ProcessIdentity& identity) {
  const char* at = text;
  const char* const end = text + length;
  ProcessIdentity read{};
  if (!readNumber(at, end, ' ', read.id) || !readNumber(at, end, '\n', read.started) || at != end)
    return false;
  identity = read;
  return true;
}

}  // namespace zm
