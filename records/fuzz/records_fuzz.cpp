// Arbitrary bytes into every record reader. The first byte picks the record (or a list of it);
// whatever reads must write, read back to an equal value, and write the same text again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "records/records.hpp"

namespace {

// Read, write, read again and write again: a failed read must carry a non-empty message, and a
// successful one must survive the round trip with an equal value and byte-identical text.
template <class T>
void check(std::string_view input) {
  auto first = records::read<T>(input);
  if (!first) {
    if (first.error().message.empty()) std::abort();  // every failure must say something
    return;
  }
  const std::string written = records::write(*first);
  auto second = records::read<T>(written);
  if (!second) {
    std::fprintf(stderr, "written text unreadable: %s\n%s\n", second.error().message.c_str(),
                 written.c_str());
    std::abort();
  }
  if (!(*second == *first)) {
    std::fprintf(stderr, "value changed through write/read:\n%s\n", written.c_str());
    std::abort();
  }
  // Both writes must match exactly, so the writer's output is a fixed point after one round.
  if (records::write(*second) != written) {
    std::fprintf(stderr, "text not stable:\n%s\n%s\n", written.c_str(),
                 records::write(*second).c_str());
    std::abort();
  }
}

// Lets one table entry cover both a record type and a list of it.
template <class T>
void check_both(bool list, std::string_view input) {
  if (list) {
    check<std::vector<T>>(input);
  } else {
    check<T>(input);
  }
}

using namespace records;

using Check = void (*)(bool, std::string_view);
// Position in this array is the record index the selector picks below.
constexpr Check kChecks[] = {
    check_both<User>,
    check_both<UserForCreate>,
    check_both<UserForFullUpdate>,
    check_both<LoginPayload>,
    check_both<PasswordResetRequest>,
    check_both<PasswordResetConfirm>,
    check_both<JSONID>,
    check_both<Version>,
    check_both<Client>,
    check_both<ClientForCreate>,
    check_both<ClientForFullUpdate>,
    check_both<Diet>,
    check_both<DietForCreate>,
    check_both<MealDivisionItem>,
    check_both<DivisionConfig>,
    check_both<Division>,
    check_both<DivisionForCreate>,
    check_both<DietDivisionJoin>,
    check_both<Food>,
    check_both<FoodForCreate>,
    check_both<Recipe>,
    check_both<RecipeForCreate>,
    check_both<RecipeFoodJoin>,
    check_both<DeltaOperation>,
    check_both<DeltaForCreate>,
    check_both<AutobalanceRequest>,
    check_both<WeightChange>,
    check_both<AutobalanceResponse>,
    check_both<Invitation>,
    check_both<InvitationForCreate>,
    check_both<AlphaInterest>,
    check_both<AlphaInterestSubmission>,
};
// Thirty-two record types here, so selectors run from 0 to 63.
constexpr std::size_t kCount = sizeof kChecks / sizeof kChecks[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // No selector byte to read.
  if (size == 0) return 0;
  // Even selectors read one record, odd ones a list: byte 37 gives selector 37, index 18 (Food)
  // and a list; since 256 is a multiple of 64, every selector is equally likely.
  const std::size_t selector = data[0] % (2 * kCount);
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  kChecks[selector / 2](selector % 2 == 1, input);
  return 0;
}
