#include "error.h"

namespace marbete {

Error::Error(const char* className, std::string message)
    : className_(className), message_(std::move(message)),
      raisedAt_(__builtin_extract_return_addr(__builtin_return_address(0))) {}

} // namespace marbete
