// Each kind of mutable state the global-state check must name, beside
// constants it must pass over.
#include <string>

namespace planted {

int counter;
int initialised = 7;
std::string name = "planted";
thread_local int perThread;
namespace {
int hidden;
}  // namespace
struct Holder {
  static int member;
};
int Holder::member = 3;

int Next() {
  static int calls = 0;
  return ++calls + hidden++;
}

// Constants, also those that hold pointers: never named.
constexpr int kTable[] = {1, 2, 3};
const char* const kNames[] = {"one", "two"};
extern const int kExported;
const int kExported = 4;

int Use(int i) { return kTable[i] + kNames[i][0] + perThread++ + kExported + static_cast<int>(name.size()); }

}  // namespace planted
