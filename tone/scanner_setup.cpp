// PLACEHOLDER: replaced by the tone-engine work.
#include "tone/scanner.h"
#include <cstdlib>
#include <cstring>
namespace fennomar {
void initScanner(Scanner& s) { std::memset(&s, 0, sizeof s); }
void prepare(Scanner&, float) {}
void releaseScanner(Scanner& s) { std::free(s.line); s.line = nullptr; s.lineCapacity = 0; }
}  // namespace fennomar
