// The decoded bytes a run's workers hold at once: each its share without waiting, one at a time
// past it, and a folder listed the same however tight the shares.
#include "app/decoding_budget.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/collection.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"

namespace fdpt {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

// take (and whether it is given at once), or give back, for one of two workers' holds.
struct Step {
  // The enumerators belong to Step, so they do not clash with the functions take and giveBack
  // below that build the steps.
  enum { take, giveBack } what;
  // An index into the test's three holds, so 0 to 2.
  int worker = 0;
  std::size_t bytes = 0;
  // What shares.take must return; not looked at for giveBack.
  bool given = true;
};

struct Case {
  std::string name;
  // The bytes each worker may hold without regard to the others.
  std::size_t share;
  std::vector<Step> steps;
};

Step take(int worker, std::size_t bytes, bool given = true) { return {Step::take, worker, bytes, given}; }
Step giveBack(int worker) { return {Step::giveBack, worker, 0, true}; }

class DecodingShareSteps : public ::testing::TestWithParam<Case> {};

// All steps run on one thread: a take that would have to wait returns false instead of blocking,
// so the order of events is fixed by the table.
TEST_P(DecodingShareSteps, WaitOnlyPastTheShareWhileAnotherIsPastIts) {
  const Case& c = GetParam();
  DecodingShares shares(c.share);
  DecodingHold holds[3];
  for (std::size_t at = 0; at < c.steps.size(); ++at) {
    const Step& step = c.steps[at];
    if (step.what == Step::take)
      EXPECT_EQ(shares.take(holds[step.worker], step.bytes), step.given) << "step " << at;
    else
      shares.giveBack(holds[step.worker]);
  }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Exactly the share is not past it: 60 + 40 = 100 passes freely, 60 + 41 = 101 makes worker 0 the
// one past. A refused take adds nothing: after its refused 101, worker 1 still gets 50, and its 51
// more (101 in all) is given once worker 0 gives back. With a share of 0, taking 0 bytes passes
// nothing, so worker 1 can still be first with a single byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodingShareSteps,
    ::testing::Values(
        Case{"UpToItsShareEveryWorkerDecodes", 100, {take(0, 60), take(1, 100), take(2, 70), take(0, 40)}},
        Case{"OnePassesItsShareAndTheNextWaitsUntilItsFileIsDone",
             100,
             {take(0, 60), take(0, 41), take(1, 101, false), take(1, 50), take(1, 51, false), take(2, 30),
              giveBack(0), take(1, 51), take(2, 71, false)}},
        Case{"TheOnePastItsShareNeverWaits",
             100,
             {take(0, 1000), take(1, 100), take(1, 1, false), take(0, 64u << 20), take(0, 1)}},
        Case{"AFileDoneGivesBackItsShareAndNoPassing",
             100,
             {take(0, 200), take(1, 90), giveBack(1), take(1, 100), take(1, 1, false), giveBack(0),
              take(1, 1), take(2, 101, false)}},
        Case{"WithNoShareOneWorkerDecodesAtATime",
             0,
             {take(0, 0), take(1, 1), take(0, 1, false), take(2, 1, false), giveBack(1), take(2, 1)}}),
    caseName);

void write(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Files that decode (LH5 members, a module directory, a recovery set joined) among plain ones.
class TightShares : public ::testing::Test {
 protected:
  // The process id keeps runs at the same time apart; the folder is cleared first in case an
  // earlier process with that id left one.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("fdpt-shares-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    Bytes runtime = test::packableRuntime(3);
    // The table has to be placed before the image is packed from `runtime`; placed later it would
    // not be in `members`.
    test::place(runtime, 0x16A01, test::atTypeTable(46));
    const Bytes members = test::lhaMemberImage(runtime);
    Bytes plain = test::codeLikeBytes(0x10000, 1);
    test::place(plain, 0xE401, test::atTypeTable(47));
    for (int copy = 0; copy < 6; ++copy) {
      const std::string n = std::to_string(copy);
      write(root_ / ("lha" + n + ".bin"), members);
      write(root_ / ("directory" + n + ".bin"), test::moduleDirectoryImage());
      write(root_ / ("plain" + n + ".rom"), plain);
    }
    // The two pieces fill 0x20000 bytes, 0x10000 each, and the type table lies in the second,
    // which holds `plain`.
    write(root_ / "set.BIO",
          test::recoverySetPiece(0x20000, 0, false, "set.BI1", test::codeLikeBytes(0x10000, 13)));
    write(root_ / "set.BI1", test::recoverySetPiece(0x20000, 0x10000, true, "", plain));
  }
  void TearDown() override { fs::remove_all(root_); }

  // Returns the entries in the order they are handed over, so comparing two results checks the
  // order as well as the text.
  std::vector<std::string> listed(unsigned workers, std::optional<std::size_t> share) const {
    Options options;
    options.list = true;
    options.json = true;
    std::vector<std::string> lines;
    listCollectionInOrder(
        {root_.string()}, options, workers, [&](const CollectionEntry& entry) { lines.push_back(entry.out); },
        [](std::size_t, std::size_t) {}, share);
    return lines;
  }

  fs::path root_;
};

TEST_F(TightShares, GiveTheListingOfOneWorker) {
  const std::vector<std::string> alone = listed(1, std::nullopt);
  // Three kinds of file in six copies make 18, and the two pieces of the set are listed as one
  // entry. The count also keeps two empty listings from passing as equal.
  ASSERT_EQ(alone.size(), 19u);
  // From no share at all, where one worker decodes at a time, to 200 KiB for each of 16 workers.
  for (const auto& [workers, share] :
       std::vector<std::pair<unsigned, std::size_t>>{{4, 0}, {8, 1}, {3, 64 * 1024}, {16, 200 * 1024}})
    EXPECT_EQ(listed(workers, share), alone) << workers << " workers, a share of " << share;
}

}  // namespace
}  // namespace fdpt
