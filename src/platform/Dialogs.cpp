/*
 * Splits a "|"-separated dialog filter into its pieces.
 */
#include "platform/Dialogs.h"

namespace tw::platform {

std::vector<std::string> splitFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto bar = filter.find('|', start);
    parts.push_back(
        filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    // Empty pieces are kept: "" gives one empty piece, and a trailing "|" gives a final empty one.
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}

}  // namespace tw::platform
