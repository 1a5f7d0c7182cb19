// Recognition and the seven tests on one open file, in an order the input
// picks, against each of them on a file opened for it alone: sharing the
// bytes read must never change a result. DOS records come from the input
// too, so the windows at the entry point, the jump target, the head and the
// tail are matched.
#include <algorithm>
#include <numeric>

#include "fuzz/engine/fuzz_dos_tests.h"

namespace {

using Run = int (*)(qv::ScanFile&);
using RunOnPath = int (*)(const std::string&);

const Run kOnFile[] = {
    [](qv::ScanFile& f) { return static_cast<int>(qv::RecognizeFormat(f)); },
    [](qv::ScanFile& f) { return qv::EXE16StdTest(f, qv::fuzz::Prepared()); },
    [](qv::ScanFile& f) { return qv::EXE32StdTest(f, qv::fuzz::Prepared()); },
    [](qv::ScanFile& f) { return qv::CRCTest(f, qv::fuzz::Prepared()); },
    [](qv::ScanFile& f) { return qv::SinglePointTest(f, qv::fuzz::Prepared()); },
    [](qv::ScanFile& f) { return qv::COM16StdTest(f, qv::fuzz::Prepared()); },
    [](qv::ScanFile& f) { return qv::BATCHTest(f, qv::fuzz::Prepared()); },
    [](qv::ScanFile& f) { return qv::SCRIPTTest(f, qv::fuzz::Prepared()); },
};
const RunOnPath kOnPath[] = {
    [](const std::string& p) { return static_cast<int>(qv::RecognizeFormat(p).ValueOr(qv::kFormatUnopenable)); },
    [](const std::string& p) { return qv::EXE16StdTest(p, qv::fuzz::Prepared()); },
    [](const std::string& p) { return qv::EXE32StdTest(p, qv::fuzz::Prepared()); },
    [](const std::string& p) { return qv::CRCTest(p, qv::fuzz::Prepared()); },
    [](const std::string& p) { return qv::SinglePointTest(p, qv::fuzz::Prepared()); },
    [](const std::string& p) { return qv::COM16StdTest(p, qv::fuzz::Prepared()); },
    [](const std::string& p) { return qv::BATCHTest(p, qv::fuzz::Prepared()); },
    [](const std::string& p) { return qv::SCRIPTTest(p, qv::fuzz::Prepared()); },
};
constexpr size_t kRoutines = std::size(kOnFile);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::Input input(data, size);
  size_t order[kRoutines];
  std::iota(order, order + kRoutines, size_t{0});
  for (size_t i = kRoutines - 1; i > 0; --i) std::swap(order[i], order[input.Byte() % (i + 1)]);
  qv::fuzz::Storage storage;
  std::string path = qv::fuzz::WriteFile(qv::fuzz::LoadDosRecords(input, storage), ".com");

  qv::ScanFile shared;
  if (!shared.Open(path)) abort();
  for (size_t i : order)
    if (kOnFile[i](shared) != kOnPath[i](path)) abort();
  unlink(path.c_str());
  qv::fuzz::Definitions().dos.Clear();
  return 0;
}
