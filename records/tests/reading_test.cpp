// The reading rules, as a table of JSON bodies and what must come of them.

#include <gtest/gtest.h>

#include <functional>

#include "records/tests/samples.hpp"

namespace records {
namespace {

// "ok" or the decoding failure's text, so one table covers every record type.
template <class T>
std::string outcome(std::string_view json) {
  // read<T> returns a result that converts to true on success and otherwise holds an error whose
  // message is the returned text.
  auto result = read<T>(json);
  return result ? "ok" : result.error().message;
}

// One table row: a label printed on failure, the reader for the target type, the body, and the
// expected outcome.
struct Case {
  const char* what;
  // A std::function, so that outcome<T> for different record types fit in one array.
  std::function<std::string(std::string_view)> read;
  std::string json;
  // "ok", or a fragment the failure's text must contain (what went wrong and where).
  std::string expect;
};

// Every required Diet key except division_id, without braces, so with() can append more; used
// bare, it must fail for the missing division_id.
constexpr const char* kDiet =
    R"("id":1,"client_id":2,"user_id":3,"created_at":"2025-01-05T15:07:00Z","active":true,)"
    R"("target_ratio":3,"water":1,"fiber":1,"protein":1,"carbs":1,"kcal":1,"fat":1)";

// Food's required keys except trust_level; each use appends a trust_level and whatever the case
// tests.
constexpr const char* kFood =
    R"("id":1,"food_type":"Generic","source":"Foundation","title":"t","category":"Other",)"
    R"("subcategory":"Meat","carbs":1,"protein":1,"fat":1,"fiber":1,"water":1,"kcal":1,)"
    R"("last_updated":"2025-01-05T15:07:00Z")";

// Lacks ip_address, which each address case appends.
constexpr const char* kAlpha =
    R"("id":1,"beta_contact":false,"create_datetime":"2025-01-05T15:07:00Z","status":"Pending")";

// Lacks expires_at, so with(kInvitation, "") is the body of the missing expires_at case.
constexpr const char* kInvitation =
    R"("id":1,"client_id":2,"user_id":3,"email":"e","code":"c","status":"Pending",)"
    R"("created_at":"2025-01-05T15:07:00Z")";

// Wraps base and extra in braces; extra starts with a comma, or is empty, since base ends without
// one.
std::string with(const char* base, std::string extra) {
  return "{" + std::string(base) + extra + "}";
}

// Each row pins one reading rule; rows are grouped as objects, array form, integers, decimals,
// enumerations, nested records, date-times, addresses and malformed JSON.
TEST(Reading, RulesTable) {
  const Case cases[] = {
      // Objects: order, unknown keys, optionals.
      {"only required fields", outcome<User>, R"({"email":"a@b","id":1})", "ok"},
      {"missing required field", outcome<User>, R"({"id":1})",
       "missing field `email` at line 1 column 8"},
      {"unknown key ignored", outcome<User>, R"({"id":1,"email":"a","nickname":{"x":[1]}})", "ok"},
      {"optional may be null", outcome<User>, R"({"id":1,"email":"a","phone":null})", "ok"},
      {"required may not be null", outcome<User>, R"({"id":1,"email":null})",
       "invalid type: null, expected a string for `email`"},
      {"duplicate key", outcome<User>, R"({"id":1,"email":"a","id":1})", "duplicate field `id`"},
      {"duplicate unknown key", outcome<User>, R"({"id":1,"email":"a","x":1,"x":1})",
       "duplicate field `x`"},
      {"duplicate key nested in data", outcome<Food>,
       with(kFood, R"(,"data":{"a":1,"a":2},"trust_level":"UserCreated")"), "duplicate field `a`"},
      {"not an object", outcome<User>, R"("user")", "expected struct User"},
      {"error position on later line", outcome<Client>, "{\n  \"id\": \"3\",\n  \"title\": \"x\"}",
       "for `id` at line 2 column 11"},
      // Array form.
      {"array form", outcome<Client>, R"([3,"Anna"])", "ok"},
      {"array form too short", outcome<Client>, R"([3])",
       "invalid length 1, expected struct Client with 2 elements"},
      {"array form too long", outcome<Client>, R"([3,"Anna",1])", "invalid length 3"},
      {"array form wrong order", outcome<Client>, R"(["Anna",3])", "for `id`"},
      {"array form null optional", outcome<JSONID>, R"([7])", "ok"},
      // Integers.
      {"integer written as 5.0", outcome<JSONID>, R"({"id":5.0})",
       "invalid type: floating point `5.0`, expected a 64-bit integer"},
      {"integer with exponent", outcome<JSONID>, R"({"id":1e2})", "floating point `1e2`"},
      {"integer as string", outcome<JSONID>, R"({"id":"5"})", "invalid type: string \"5\""},
      {"largest 64-bit id", outcome<JSONID>, R"({"id":9223372036854775807})", "ok"},
      {"smallest 64-bit id", outcome<JSONID>, R"({"id":-9223372036854775808})", "ok"},
      {"id beyond 64 bits", outcome<JSONID>, R"({"id":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected a 64-bit integer"},
      {"fdc_id at 32-bit limit", outcome<Food>,
       with(kFood, R"(,"fdc_id":2147483647,"trust_level":"UserCreated")"), "ok"},
      {"fdc_id beyond 32 bits", outcome<Food>,
       with(kFood, R"(,"fdc_id":2147483648,"trust_level":"UserCreated")"),
       "expected a 32-bit integer for `fdc_id`"},
      {"iterations largest", outcome<AutobalanceResponse>,
       R"({"success":true,"iterations":4294967295})", "ok"},
      {"iterations negative", outcome<AutobalanceResponse>, R"({"success":true,"iterations":-1})",
       "invalid value: integer `-1`, expected an unsigned 32-bit integer for `iterations`"},
      {"iterations beyond 32 bits", outcome<AutobalanceResponse>,
       R"({"success":true,"iterations":4294967296})", "for `iterations`"},
      // Decimals.
      {"decimal given as integer", outcome<MealDivisionItem>, R"({"name":"B","percentage":30})",
       "ok"},
      {"decimal as string", outcome<MealDivisionItem>, R"({"name":"B","percentage":"30"})",
       "expected a 32-bit decimal number for `percentage`"},
      {"decimal beyond 32-bit range", outcome<MealDivisionItem>,
       R"({"name":"B","percentage":1e39})", "invalid value: floating point `1e39`"},
      {"decimal below 32-bit range is zero", outcome<MealDivisionItem>,
       R"({"name":"B","percentage":1e-50})", "ok"},
      {"final_ratio keeps 64-bit range", outcome<AutobalanceResponse>,
       R"({"success":true,"final_ratio":1e300})", "ok"},
      {"boolean as number", outcome<AutobalanceResponse>, R"({"success":1})",
       "invalid type: integer `1`, expected a boolean for `success`"},
      // Enumerations.
      {"enumeration exact", outcome<Invitation>,
       with(kInvitation, R"(,"expires_at":"2025-01-06T00:00:00Z")"), "ok"},
      {"enumeration lower case", outcome<Recipe>,
       R"({"id":1,"client_id":1,"title":"t","recipe_type":"Meal"})",
       "unknown variant `Meal`, expected one of `meal`, `snack`, `component` for `recipe_type`"},
      {"enumeration in a list", outcome<std::vector<Food>>,
       "[" + with(kFood, R"(,"trust_level":"UserCreated")") + "," +
           with(kFood, R"(,"trust_level":"usercreated")") + "]",
       "unknown variant `usercreated`"},
      {"missing expires_at", outcome<Invitation>, with(kInvitation, ""),
       "missing field `expires_at`"},
      // Nested records and lists.
      {"missing division_id", outcome<Diet>, with(kDiet, ""), "missing field `division_id`"},
      {"join needs its division", outcome<DietDivisionJoin>, with(kDiet, R"(,"division_id":4)"),
       "missing field `division`"},
      {"nested failure names the inner field", outcome<Division>,
       R"({"id":1,"client_id":2,"divisions":{"meals":[{"name":"B"}],"snacks":[]},"created_at":"2025-01-05T15:07:00Z","created_by":3,"active":true,"archived":false})",
       "missing field `percentage`"},
      {"division without archive fields", outcome<Division>,
       R"({"id":1,"client_id":2,"divisions":{"meals":[],"snacks":[]},"created_at":"2025-01-05T15:07:00Z","created_by":3,"active":true,"archived":false})",
       "ok"},
      {"list given an object", outcome<std::vector<Client>>, R"({"id":1,"title":"x"})",
       "invalid type: a map, expected a sequence"},
      // Date-times.
      {"date-time without offset", outcome<Invitation>,
       with(kInvitation, R"(,"expires_at":"2025-01-06T00:00:00")"),
       "expected an RFC 3339 date-time for `expires_at`"},
      {"date-time impossible day", outcome<Invitation>,
       with(kInvitation, R"(,"expires_at":"2025-02-29T00:00:00Z")"), "RFC 3339"},
      {"date-time as number", outcome<Invitation>, with(kInvitation, R"(,"expires_at":1736000000)"),
       "invalid type: integer"},
      // Addresses.
      {"IPv6 loopback", outcome<AlphaInterest>, with(kAlpha, R"(,"ip_address":"::1")"), "ok"},
      {"IPv4", outcome<AlphaInterest>, with(kAlpha, R"(,"ip_address":"192.168.0.10")"), "ok"},
      {"host name is no address", outcome<AlphaInterest>,
       with(kAlpha, R"(,"ip_address":"localhost")"),
       "invalid value: string \"localhost\", expected an IPv4 or IPv6 address for `ip_address`"},
      {"address with hidden tail", outcome<AlphaInterest>,
       with(kAlpha, R"(,"ip_address":"10.0.0.1\u0000evil")"), "expected an IPv4 or IPv6 address"},
      {"IPv4 with too few parts", outcome<AlphaInterest>, with(kAlpha, R"(,"ip_address":"10.1")"),
       "expected an IPv4 or IPv6 address"},
      // Malformed JSON.
      {"empty body", outcome<JSONID>, "", "parse error at line 1, column 1"},
      {"trailing garbage", outcome<JSONID>, R"({"id":1} x)", "parse error"},
      {"NUL after the value, then garbage", outcome<JSONID>, std::string("{\"id\":1}\0 x", 11),
       "parse error: NUL byte at line 1 column 8"},
      {"NUL as the last byte", outcome<JSONID>, std::string("{\"id\":1}\0", 9),
       "parse error: NUL byte at line 1 column 8"},
      {"NUL inside a string", outcome<Client>, std::string("{\"id\":1,\"title\":\"a\0\"}", 21),
       "NUL byte at line 1 column 18"},
      {"truncated", outcome<JSONID>, R"({"id":)", "parse error"},
      {"invalid UTF-8", outcome<Client>, "{\"id\":1,\"title\":\"\xff\"}", "parse error"},
      {"absurd nesting", outcome<User>,
       R"({"id":1,"email":"a","x":)" + std::string(500, '[') + std::string(500, ']') + "}",
       "nesting deeper than"},
  };
  // An ok row needs exactly "ok"; any other row passes when its fragment appears anywhere in the
  // message, and the full message is printed when it does not.
  for (const Case& c : cases) {
    std::string got = c.read(c.json);
    if (c.expect == "ok") {
      EXPECT_EQ(got, "ok") << c.what;
    } else {
      EXPECT_NE(got.find(c.expect), std::string::npos) << c.what << "\n  got: " << got;
    }
  }
}

// Checks the values read, not only that reading succeeds.
TEST(Reading, ValuesReadAsWritten) {
  // The null phone and the unknown extra key leave a User equal to one built from id and email
  // alone.
  auto user = read<User>(R"({"id":1,"email":"a@b","phone":null,"extra":1})");
  ASSERT_TRUE(user);
  EXPECT_EQ(*user, (User{.id = 1, .email = "a@b"}));

  // Whitespace between array elements is allowed.
  auto client = read<Client>(R"([3, "Anna"])");
  ASSERT_TRUE(client);
  EXPECT_EQ(*client, (Client{3, "Anna"}));

  // Decimals come straight from the text to 32 bits (no detour through 64 bits).
  auto item = read<MealDivisionItem>(R"({"name":"B","percentage":0.1})");
  ASSERT_TRUE(item);
  // 0.1 must read as exactly 0.1f, the float nearest to one tenth.
  EXPECT_EQ(item->percentage, 0.1f);
  // Integer text for a float member is accepted too.
  auto huge_integer = read<MealDivisionItem>(R"({"name":"B","percentage":16777217})");
  ASSERT_TRUE(huge_integer);
  // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218; the tie rounds to the
  // even 16777216.
  EXPECT_EQ(huge_integer->percentage, 16777216.0f);

  auto response = read<AutobalanceResponse>(R"({"success":false})");
  ASSERT_TRUE(response);
  // Only success is given, yet the record equals a default-constructed one, so its other members
  // take their defaults when absent.
  EXPECT_EQ(*response, AutobalanceResponse{});

  auto precise = read<AutobalanceResponse>(R"({"success":true,"final_ratio":3.0000000000000004})");
  ASSERT_TRUE(precise);
  // final_ratio is read in 64 bits: 3.0000000000000004 is the double just above 3.0 and would
  // collapse to 3 in float.
  EXPECT_EQ(precise->final_ratio, 3.0000000000000004);
}

// Each text is parsed and, when readable, formatted back in UTC to compare with the expected form.
TEST(Reading, DateTimes) {
  using namespace std::chrono;
  struct {
    const char* text;
    // Lower-case t and z and a space separator are accepted. Fractions are kept to microseconds
    // and cut, not rounded (.123456789 becomes .123456), and are printed with at least three
    // digits (.5 becomes .500). Second 60 rolls into the next minute, so 23:59:60 moves into the
    // next day. Rejected: no offset, no seconds, month 13, hour 24, a dot without digits, +0200
    // without a colon, a trailing space, the empty string, and any instant that an offset or leap
    // second moves past 9999 or before year 0.
    const char* utc;  // nullptr: unreadable
  } cases[] = {
      {"2025-01-05T15:07:00Z", "2025-01-05T15:07:00Z"},
      {"2025-01-05T15:07:00+02:00", "2025-01-05T13:07:00Z"},
      {"2025-01-05T01:07:00-05:30", "2025-01-05T06:37:00Z"},
      {"2025-01-05t15:07:00z", "2025-01-05T15:07:00Z"},
      {"2025-01-05 15:07:00Z", "2025-01-05T15:07:00Z"},
      {"2025-01-05T15:07:00.5Z", "2025-01-05T15:07:00.500Z"},
      {"2025-01-05T15:07:00.123456789Z", "2025-01-05T15:07:00.123456Z"},
      {"2024-02-29T23:59:59.999999-00:30", "2024-03-01T00:29:59.999999Z"},
      {"1969-12-31T23:59:59.25Z", "1969-12-31T23:59:59.250Z"},
      {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59.999999Z", "9999-12-31T23:59:59.999999Z"},
      // Instants the offset moves outside the four-digit years could not be written back.
      {"9999-12-31T23:59:59-00:01", nullptr},
      {"9999-12-31T23:59:60Z", nullptr},
      {"0000-01-01T00:00:00+00:01", nullptr},
      {"2025-01-05T15:07:00", nullptr},
      {"2025-01-05T15:07Z", nullptr},
      {"2025-13-05T15:07:00Z", nullptr},
      {"2025-01-05T24:00:00Z", nullptr},
      {"2025-01-05T15:07:00.Z", nullptr},
      {"2025-01-05T15:07:00+0200", nullptr},
      {"2025-01-05T15:07:00Z ", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339(c.text);
    if (c.utc == nullptr) {
      EXPECT_FALSE(parsed) << c.text;
    } else {
      // ASSERT stops the test at the first readable text that fails to parse, since *parsed would
      // then be empty.
      ASSERT_TRUE(parsed) << c.text;
      // format_rfc3339 writes the instant in UTC with Z, so an offset shows only as the shifted
      // clock time; e.g. -00:30 moves 23:59:59.999999 on 29 February to 00:29:59.999999 on 1
      // March.
      EXPECT_EQ(format_rfc3339(*parsed), c.utc) << c.text;
    }
  }
}

}  // namespace
}  // namespace records
