// An uncertainty analysis in parts through the C interface: parts of any
// ranges, carried as bytes and merged in any order, finish into what
// q3_uncertainty gives; parts that cannot make the answer are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quelma3/quelma3.h"
#include "tests/test_support.h"

namespace {

using testing_support::Fixture;

// Entry i of kGroups goes with entry i of kCv, so group 4 gets 0.4. Both arrays are passed with a
// count of 3 and must stay the same length.
constexpr int kGroups[] = {1, 4, 9};
constexpr double kCv[] = {0.2, 0.4, 0.3};
constexpr int kRuns = 1500;
constexpr std::uint64_t kSeed = 77;

// Owns one open handle with standards 1 and 2 set, so handles built from the same file start with
// equal inputs. The destructor closes it, which makes an early return from a failed ASSERT safe
// for the handle.
struct Handle {
  q3_handle* h = nullptr;
  explicit Handle(const std::string& file) {
    EXPECT_EQ(q3_open(Fixture(file).c_str(), &h), Q3_OK) << q3_last_message(h);
    EXPECT_EQ(q3_set_standard(h, 1, 0.4, 0, 0), Q3_OK);
    EXPECT_EQ(q3_set_standard(h, 2, 0.3, 60, 20), Q3_OK);
  }
  ~Handle() { q3_close(h); }
};

// Every column and exceedance of the handle's analysis.
std::vector<double> Answer(q3_handle* h) {
  // Values are appended column by column, n points each, then a p and se pair for each standard.
  // The order is fixed, so two answers can be compared position by position.
  std::vector<double> all;
  const int n = q3_point_count(h);
  std::vector<double> column(static_cast<std::size_t>(n));
  for (int c = 0; c < q3_uncertainty_column_count(h); ++c) {
    char name[64];
    EXPECT_EQ(q3_uncertainty_column_name(h, c, name, sizeof name), Q3_OK);
    EXPECT_EQ(q3_uncertainty_profile(h, name, column.data(), n), Q3_OK);
    all.insert(all.end(), column.begin(), column.end());
  }
  // The numbers 1 and 2 are the standards that Handle sets; a third standard there would need a
  // wider loop here.
  for (int k = 1; k <= 2; ++k) {
    double p = -1, se = -1;
    EXPECT_EQ(q3_uncertainty_exceedance(h, k, &p, &se), Q3_OK);
    all.push_back(p);
    all.push_back(se);
  }
  return all;
}

// Compares bytes, not values: 0.0 and -0.0 differ, and NaNs of the same bits match. No rounding
// difference is tolerated. The size check comes first so that memcmp stays within both vectors.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Asks for the length with a null buffer, then saves into a string of that size. On the way it
// checks that a buffer one byte short is refused.
std::string Bytes(q3_handle* h, const q3_uncertainty_part* part) {
  std::size_t length = 0;
  EXPECT_EQ(q3_save_uncertainty_part(h, part, nullptr, 0, &length), Q3_OK);
  std::string bytes(length, '\0');
  EXPECT_EQ(q3_save_uncertainty_part(h, part, bytes.data(), length - 1, &length), Q3_ERR_BUFFER);
  // Passes bytes.size() because length was handed to the refused call as an output as well.
  EXPECT_EQ(q3_save_uncertainty_part(h, part, bytes.data(), bytes.size(), &length), Q3_OK);
  return bytes;
}

TEST(UncertaintyParts, PartsOfAnyRangesFinishIntoTheAnswerOfOneCall) {
  Handle whole("forty_reaches.qm3");
  ASSERT_EQ(q3_uncertainty(whole.h, kRuns, kGroups, kCv, 3, kSeed, 3, nullptr, nullptr), Q3_OK)
      << q3_last_message(whole.h);
  const std::vector<double> expected = Answer(whole.h);

  // Each range planned and run on a handle of its own, as in another process.
  const std::int64_t cuts[] = {0, 1, 640, 641, 1500};
  std::vector<std::string> bytes;
  // Neighbouring cuts bound each range, first run included and end excluded: 0 to 1, 1 to 640, 640
  // to 641 and 641 to 1500. That is 1, 639, 1 and 859 runs, 1500 in all, with two parts of a
  // single run.
  for (int i = 0; i < 4; ++i) {
    Handle other("forty_reaches.qm3");
    q3_uncertainty_plan* plan = nullptr;
    ASSERT_EQ(q3_plan_uncertainty(other.h, kRuns, kGroups, kCv, 3, kSeed, &plan), Q3_OK);
    q3_uncertainty_part* part = nullptr;
    ASSERT_EQ(q3_uncertainty_runs(other.h, plan, cuts[i], cuts[i + 1] - cuts[i], 2, &part), Q3_OK);
    bytes.push_back(Bytes(other.h, part));
    q3_free_uncertainty_part(part);
    q3_free_uncertainty_plan(plan);
  }
  Handle mine("forty_reaches.qm3");
  std::vector<q3_uncertainty_part*> parts;
  // Out of order on purpose: the parts start at runs 640, 0, 641 and 1. parts[0] then holds 1, 2,
  // 861 and at last 1500 runs, with a gap until the final merge.
  for (int i : {2, 0, 3, 1}) {
    q3_uncertainty_part* part = nullptr;
    const std::string& b = bytes[static_cast<std::size_t>(i)];
    ASSERT_EQ(q3_load_uncertainty_part(mine.h, b.data(), b.size(), &part), Q3_OK);
    parts.push_back(part);
  }
  q3_uncertainty_plan* plan = nullptr;
  ASSERT_EQ(q3_plan_uncertainty(mine.h, kRuns, kGroups, kCv, 3, kSeed, &plan), Q3_OK);
  // parts[0] gathers the others. Each refused finish must leave it fit for the next merge.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // Not every run yet: no answer.
    EXPECT_EQ(q3_finish_uncertainty(mine.h, plan, parts[0], 1), Q3_ERR_ARGUMENT);
    ASSERT_EQ(q3_merge_uncertainty_parts(mine.h, parts[0], parts[i]), Q3_OK);
  }
  // A part merged twice holds runs twice.
  EXPECT_EQ(q3_merge_uncertainty_parts(mine.h, parts[0], parts[1]), Q3_ERR_ARGUMENT);
  // Succeeds only if the refused second merge left parts[0] unchanged; the bit comparison below
  // would show runs counted twice.
  ASSERT_EQ(q3_finish_uncertainty(mine.h, plan, parts[0], 1), Q3_OK) << q3_last_message(mine.h);
  EXPECT_TRUE(SameBits(Answer(mine.h), expected));
  // Merged parts still belong to the caller, so all four are freed, not just parts[0].
  for (q3_uncertainty_part* p : parts) q3_free_uncertainty_part(p);
  q3_free_uncertainty_plan(plan);
}

TEST(UncertaintyParts, PartsOfAnotherAnalysisAndDamagedBytesAreRefused) {
  Handle h("forty_reaches.qm3");
  q3_uncertainty_plan* plan = nullptr;
  q3_uncertainty_plan* otherSeed = nullptr;
  ASSERT_EQ(q3_plan_uncertainty(h.h, 200, kGroups, kCv, 3, kSeed, &plan), Q3_OK);
  ASSERT_EQ(q3_plan_uncertainty(h.h, 200, kGroups, kCv, 3, kSeed + 1, &otherSeed), Q3_OK);
  q3_uncertainty_part* a = nullptr;
  q3_uncertainty_part* b = nullptr;
  ASSERT_EQ(q3_uncertainty_runs(h.h, plan, 0, 100, 1, &a), Q3_OK);
  // Runs 100 to 199 would follow on from a's 0 to 99, so the seed is the only reason to refuse the
  // merge.
  ASSERT_EQ(q3_uncertainty_runs(h.h, otherSeed, 100, 100, 1, &b), Q3_OK);
  EXPECT_EQ(q3_merge_uncertainty_parts(h.h, a, b), Q3_ERR_ARGUMENT);
  EXPECT_STREQ(q3_last_message(h.h), "The parts are of different analyses");
  q3_uncertainty_part* none = nullptr;
  // 150 + 51 = 201 passes the planned 200 runs by one. The next call asks for an empty range,
  // which is refused too.
  EXPECT_EQ(q3_uncertainty_runs(h.h, plan, 150, 51, 1, &none), Q3_ERR_ARGUMENT);
  EXPECT_EQ(q3_uncertainty_runs(h.h, plan, 0, 0, 1, &none), Q3_ERR_ARGUMENT);
  EXPECT_EQ(none, nullptr);
  // Changed inputs make another analysis.
  Handle changed("forty_reaches.qm3");
  // One changed input value is enough; the plan arguments and seed equal those of a.
  ASSERT_EQ(q3_set(changed.h, "Velocity", 0, 3, 1.0 / 3), Q3_OK);
  q3_uncertainty_plan* changedPlan = nullptr;
  ASSERT_EQ(q3_plan_uncertainty(changed.h, 200, kGroups, kCv, 3, kSeed, &changedPlan), Q3_OK);
  q3_uncertainty_part* c = nullptr;
  ASSERT_EQ(q3_uncertainty_runs(changed.h, changedPlan, 100, 100, 1, &c), Q3_OK);
  EXPECT_EQ(q3_merge_uncertainty_parts(h.h, a, c), Q3_ERR_ARGUMENT);

  std::string bytes = Bytes(h.h, a);
  q3_uncertainty_part* back = nullptr;
  // Cuts from nothing at all to a single missing byte; each must be refused.
  for (std::size_t n :
       {std::size_t{0}, std::size_t{7}, std::size_t{40}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_EQ(q3_load_uncertainty_part(h.h, bytes.data(), n, &back), Q3_ERR_ARGUMENT) << n;
  }
  std::string longer = bytes + "x";
  EXPECT_EQ(q3_load_uncertainty_part(h.h, longer.data(), longer.size(), &back), Q3_ERR_ARGUMENT);
  // A range that claims runs the part does not hold.
  std::string claims = bytes;
  // Part a ends at run 100. Writing 150 over the 8 bytes at offset 32 claims 50 runs more than its
  // data holds, while the length stays right.
  const std::uint64_t end = 150;
  std::memcpy(claims.data() + 32, &end, 8);
  EXPECT_EQ(q3_load_uncertainty_part(h.h, claims.data(), claims.size(), &back), Q3_ERR_ARGUMENT);
  EXPECT_EQ(back, nullptr);
  // The untouched bytes still load, so the refusals above come from the damage alone.
  ASSERT_EQ(q3_load_uncertainty_part(h.h, bytes.data(), bytes.size(), &back), Q3_OK);
  q3_free_uncertainty_part(back);

  // The plan's checks are those of q3_uncertainty.
  const int badGroup[] = {15};
  q3_uncertainty_plan* bad = nullptr;
  EXPECT_EQ(q3_plan_uncertainty(h.h, 200, badGroup, kCv, 1, kSeed, &bad), Q3_ERR_MODE);
  EXPECT_EQ(q3_uncertainty(h.h, 200, badGroup, kCv, 1, kSeed, 1, nullptr, nullptr), Q3_ERR_MODE);
  EXPECT_EQ(bad, nullptr);
  for (q3_uncertainty_part* p : {a, b, c}) q3_free_uncertainty_part(p);
  for (q3_uncertainty_plan* p : {plan, otherSeed, changedPlan}) q3_free_uncertainty_plan(p);
}

}  // namespace
