// Fuzz target for the terminal key decoder: any input must decode without a
// crash or a hang, give only codes that are keys of the program, and decode
// the same way every time. The first byte chooses the settings; the rest are
// inputs of two bytes each, so that pauses (nothing came in time) and keys
// the terminal library decoded itself occur among the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/key_decoder.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr int kMouse = platform::kLibraryKeyBase + 153;

int LibraryKey(int code) {
  // Some library codes map to keys, some to codes that are no key at all.
  return code % 3 == 0 ? -59 - code % 10 : code % 3 == 1 ? code : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  platform::KeyDecoderSettings settings;
  settings.utf8 = (data[0] & 1) != 0;
  settings.sgrMouse = (data[0] & 2) != 0;
  settings.mouseKey = (data[0] & 4) != 0 ? kMouse : -1;
  settings.libraryKey = (data[0] & 8) != 0 ? LibraryKey : nullptr;
  std::vector<int> inputs;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    const int value = data[i] | (data[i + 1] << 8);
    // Mostly bytes; a pause or a library key now and then.
    if (value < 0xF000) {
      inputs.push_back(value & 0xFF);
    } else if (value < 0xF800) {
      inputs.push_back(platform::kNoInput);
    } else {
      inputs.push_back(platform::kLibraryKeyBase + (value & 0x1FF));
    }
  }
  const std::vector<int> keys = platform::DecodeKeys(inputs, settings);
  Check(keys.size() <= inputs.size());
  for (const int key : keys) Check(platform::IsDecodedKey(key));
  Check(platform::DecodeKeys(inputs, settings) == keys);
  return 0;
}
