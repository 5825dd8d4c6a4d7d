// New GUIDs through getrandom.
#include "platform/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace lq {

ByteString NewGuid() {
  ByteString guid(16, '\0');
  std::size_t filled = 0;
  while (filled < guid.size()) {
    const ssize_t got = ::getrandom(guid.data() + filled, guid.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  // Version 4 (random) and the RFC 4122 variant, as the system's own GUIDs carry.
  guid[6] = static_cast<char>((guid[6] & 0x0F) | 0x40);
  guid[8] = static_cast<char>((guid[8] & 0x3F) | 0x80);
  return guid;
}

}  // namespace lq
