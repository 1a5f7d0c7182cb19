/*
 * Hands out increasing numbers from one counter, beginning with 1.
 */
#include "scanner/engine/definitions.h"

namespace qv::detail {

uint64_t NextTableGeneration() {
  static uint64_t counter = 0;
  return ++counter;
}

}  // namespace qv::detail
