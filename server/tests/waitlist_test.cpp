// The closed-alpha waitlist: visits, the visitor's own entry, filling it in, and signing up
// from the mailed invitation link.

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>

#include "records/codec.hpp"
#include "records/identity.hpp"
#include "records/waitlist.hpp"
#include "server/store/database.hpp"
#include "server/tests/harness.hpp"
#include "server/waitlist_command.hpp"

namespace {

using records::AlphaInterestStatus;

// A new visitor gets 201 and a returning one gets 200. The entry id is returned, or 0 when the
// body cannot be read.
std::int64_t visit(test::Client& c, long expected_status = 201) {
  auto r = c.post("/api/alpha_interest", "");
  EXPECT_EQ(r.status, expected_status) << r.body;
  return records::read<records::JSONID>(r.body).value_or(records::JSONID{0}).id;
}

std::vector<records::AlphaInterest> mine(test::Client& c) {
  // ?ip=true is the only listing form accepted; the entries returned are those of the caller's
  // visitor cookie.
  auto r = c.get("/api/alpha_interest?ip=true");
  EXPECT_EQ(r.status, 200) << r.body;
  return records::read<std::vector<records::AlphaInterest>>(r.body).value();
}

// The default rest fills the remaining fields blank with beta_contact true, giving a valid form.
std::string form(const std::string& email, const std::string& first_name,
                 const std::string& rest = R"("last_name":"","phone":"","beta_contact":true,)"
                                           R"("message":"")") {
  return "{\"email\":" + test::json_string(email) +
         ",\"first_name\":" + test::json_string(first_name) + "," + rest + "}";
}

std::string fill_path(std::int64_t id) {
  return "/api/alpha_interest/" + std::to_string(id);
}

TEST(Waitlist, AVisitMakesOneEntryPerVisitorAndSetsAVisitorCookie) {
  test::Server s;
  auto visitor = s.client();
  auto first = visitor.post("/api/alpha_interest", "");
  ASSERT_EQ(first.status, 201) << first.body;
  auto id = records::read<records::JSONID>(first.body).value().id;
  ASSERT_EQ(first.set_cookies.size(), 1u);
  const auto& cookie = first.set_cookies[0];
  EXPECT_TRUE(cookie.starts_with("quorvel_visitor=")) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  // Max-Age is one year: 365 * 86400 = 31536000 seconds.
  EXPECT_NE(cookie.find("Max-Age=31536000"), std::string::npos);
  auto token = visitor.other_cookies.at("quorvel_visitor");
  // 256 bits in unpadded base64 take 43 characters, since 256 / 6 rounds up to 43.
  EXPECT_EQ(token.size(), 43u);  // 256 random bits
  // The database knows the visitor only by a digest of the cookie.
  EXPECT_TRUE(
      s.db().query("SELECT 1 FROM alpha_interests WHERE visitor_hash = ?", {token}).empty());

  // The same cookie returns the same entry with 200 instead of making a new one.
  EXPECT_EQ(visit(visitor, 200), id);  // coming back keeps the same entry
  auto entries = mine(visitor);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, id);
  EXPECT_EQ(entries[0].ip_address.text(), "127.0.0.1");  // recorded as data
  EXPECT_EQ(entries[0].status, AlphaInterestStatus::Pending);
  EXPECT_FALSE(entries[0].form_submitted_at);
  EXPECT_FALSE(entries[0].email);
}

TEST(Waitlist, VisitorsBehindOneAddressNeverSeeEachOthersEntries) {
  test::Server s;
  auto alice = s.client();
  auto bob = s.client();
  // Both visitors share one address but hold different cookies, so each gets an entry of its own.
  auto a = visit(alice);
  auto b = visit(bob);
  EXPECT_NE(a, b);
  ASSERT_EQ(alice.put(fill_path(a), form("alice@example.com", "Alice")).status, 200);

  ASSERT_EQ(mine(bob).size(), 1u);
  EXPECT_EQ(mine(bob)[0].id, b);
  EXPECT_FALSE(mine(bob)[0].email);
  EXPECT_EQ(mine(alice)[0].id, a);
  // Same address, no cookie: nothing. Someone else's entry cannot be filled in either.
  auto no_cookie = s.client();
  EXPECT_TRUE(mine(no_cookie).empty());
  // Another visitor's entry answers 404, the same as a missing one.
  EXPECT_EQ(bob.put(fill_path(a), form("mallory@example.com", "Mallory")).status, 404);
  EXPECT_EQ(s.client().put(fill_path(a), form("mallory@example.com", "Mallory")).status, 404);
  EXPECT_EQ(mine(alice)[0].email, "alice@example.com");
  // Listing goes by visitor only.
  EXPECT_EQ(alice.get("/api/alpha_interest").status, 400);
  EXPECT_EQ(alice.get("/api/alpha_interest?ip=false").status, 400);
}

TEST(Waitlist, FillingInTheEntry) {
  std::atomic<std::int64_t> now{1736089620};  // 2025-01-05T15:07:00Z
  test::Server s({.clock = [&] { return now.load(); }});
  auto visitor = s.client();
  auto id = visit(visitor);
  // The email is trimmed on saving, while the first name keeps its spaces, as the checks below
  // show.
  auto r = visitor.put(
      fill_path(id),
      form(" ana@example.com ", " Ana ",
           R"("last_name":"","phone":"+1234567890","beta_contact":true,"message":"Hi")"));
  ASSERT_EQ(r.status, 200) << r.body;
  auto entry = mine(visitor).at(0);
  EXPECT_EQ(entry, records::read<records::AlphaInterest>(r.body).value());
  EXPECT_EQ(entry.email, "ana@example.com");
  EXPECT_EQ(entry.first_name, " Ana ");  // as typed
  // A blank last name is stored as absent rather than as an empty string.
  EXPECT_FALSE(entry.last_name);         // left blank
  EXPECT_EQ(entry.phone, "+1234567890");
  EXPECT_TRUE(entry.beta_contact);
  EXPECT_EQ(entry.message, "Hi");
  ASSERT_TRUE(entry.form_submitted_at);
  EXPECT_EQ(records::format_rfc3339(*entry.form_submitted_at), "2025-01-05T15:07:00Z");
  EXPECT_FALSE(entry.invitation_token);

  // Each body is refused with 400: a first name of 201 characters, a message of 4001 characters, a
  // missing field, and a null phone all fail.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"no email", form("", "Ana")},
      {"not an email", form("ana", "Ana")},
      {"blank first name", form("ana@example.com", "   ")},
      {"long first name", form("ana@example.com", std::string(201, 'x'))},
      {"long message", form("ana@example.com", "Ana",
                            R"("last_name":"","phone":"","beta_contact":false,"message":")" +
                                std::string(4001, 'x') + "\"")},
      {"missing field", R"({"email":"ana@example.com","first_name":"Ana"})"},
      {"null phone", form("ana@example.com", "Ana",
                          R"("last_name":"","phone":null,"beta_contact":false,"message":"")")},
  };
  for (const auto& [what, body] : bad)
    EXPECT_EQ(visitor.put(fill_path(id), body).status, 400) << what;
  // An entry id that does not exist answers 404.
  EXPECT_EQ(visitor.put(fill_path(999999), form("ana@example.com", "Ana")).status, 404);
}

TEST(Waitlist, NewVisitsAreLimitedPerAddress) {
  test::Server s;
  auto returning = s.client();
  visit(returning);
  // Together with the first visit this makes 30 new entries from one address; the next new visitor
  // gets 429.
  for (int i = 1; i < 30; ++i) {
    auto c = s.client();
    visit(c);
  }
  auto one_too_many = s.client();
  EXPECT_EQ(one_too_many.post("/api/alpha_interest", "").status, 429);
  // The returning visitor still gets 200, since no new entry is made.
  visit(returning, 200);  // a known visitor is not a new entry
}

// The operator's command and the sign-up it mails.
struct Invited {
  std::int64_t id = 0;
  std::string token;
  std::string mail;
};

// Takes the outbox as it was before this invitation, then runs the operator command against the
// test server's database file. It then searches only the new mails for the link
// "<base>/invite/<id>-<token>" and returns the token.
Invited invite(test::Server& s, std::int64_t id, std::size_t mails_expected) {
  auto before = s.outbox(mails_expected - 1);
  std::ostringstream out, err;
  server::InviteMail mail;
  mail.outbox_dir = (s.dir.path() / "outbox").string();
  auto status = server::waitlist_invite("sqlite:" + (s.dir.path() / "quorvel.db").string(), id,
                                        "https://app.example.com/", mail, out, err);
  EXPECT_EQ(status, 0) << err.str();
  Invited invited;
  for (const auto& m : s.outbox(mails_expected)) {
    // Mails that were already there are skipped, so a second invitation for the same entry picks
    // up only the new link.
    if (std::find(before.begin(), before.end(), m) != before.end()) continue;
    std::smatch match;
    auto link = "https://app\\.example\\.com/invite/" + std::to_string(id) + "-([A-Za-z0-9_-]+)";
    if (std::regex_search(m, match, std::regex(link))) {
      invited = {id, match[1], m};
    }
  }
  return invited;
}

std::string signup_path(std::int64_t id, const std::string& token) {
  return "/api/user?alpha_interest_id=" + std::to_string(id) + "&invitation_token=" + token;
}

std::string new_user(const std::string& email) {
  return "{\"email\":" + test::json_string(email) +
         R"(,"pwd_clear":"long enough","phone":null,"street":null,"city":null,"state":null,)"
         R"("zip":null,"country":null,"first_name":"Ana","middle_name":null,"last_name":null})";
}

// Makes a fresh visitor with one entry and submits its form, giving an entry the operator can
// invite.
std::int64_t submitted_entry(test::Server& s, const std::string& email) {
  auto visitor = s.client();
  auto id = visit(visitor);
  EXPECT_EQ(visitor.put(fill_path(id), form(email, "Ana")).status, 200);
  return id;
}

TEST(InvitationSignup, TheMailedLinkCreatesOneSignedInAccount) {
  test::Server s;  // registration closed
  auto id = submitted_entry(s, "ana@example.com");
  auto invited = invite(s, id, 1);
  ASSERT_FALSE(invited.token.empty());
  EXPECT_NE(invited.mail.find("To: <ana@example.com>"), std::string::npos);
  EXPECT_NE(invited.mail.find("Hello Ana,"), std::string::npos);
  // Looking up the raw token finds nothing, so the stored hash is not the token itself.
  EXPECT_TRUE(
      s.db()
          .query("SELECT 1 FROM alpha_interests WHERE invitation_token_hash = ?", {invited.token})
          .empty());

  auto c = s.client();
  // The account address may differ from the waitlist address.
  auto r = c.post(signup_path(id, invited.token), new_user("ana.work@example.com"));
  ASSERT_EQ(r.status, 201) << r.body;
  auto user = records::read<records::User>(r.body).value();
  EXPECT_EQ(user.email, "ana.work@example.com");
  // Signed in by the sign-up itself.
  ASSERT_TRUE(c.cookie);
  EXPECT_EQ(records::read<records::JSONID>(c.get("/api/auth/check").body).value().id, user.id);
  auto row = s.db().query_one(
      "SELECT status, user_id, invitation_token_hash FROM alpha_interests "
      "WHERE id = ?",
      {id});
  EXPECT_EQ(row->text(0), "Accepted");
  EXPECT_EQ(row->integer(1), user.id);
  // The token hash is cleared once the account exists, so the link cannot be used again.
  EXPECT_TRUE(row->is_null(2));

  // Used up.
  EXPECT_EQ(s.client().post(signup_path(id, invited.token), new_user("b@example.com")).status, 403);
  // The operator cannot invite an entry that signed up.
  std::ostringstream out, err;
  // Inviting an entry that has already been accepted makes the command return 1.
  EXPECT_EQ(server::waitlist_invite("sqlite:" + (s.dir.path() / "quorvel.db").string(), id,
                                    "https://x", {}, out, err),
            1);
}

TEST(InvitationSignup, OnlyAValidUnusedUnexpiredTokenForThatEntryWorks) {
  std::atomic<std::int64_t> now{store::now_unix()};
  test::Server s({.clock = [&] { return now.load(); }});
  s.add_user("taken@example.com", "correct horse");
  auto ana = submitted_entry(s, "ana@example.com");
  auto ben = submitted_entry(s, "ben@example.com");
  auto never_invited = submitted_entry(s, "cy@example.com");
  auto ana_old = invite(s, ana, 1);
  // The second invitation replaces the first token, so the old one is refused below.
  auto ana_new = invite(s, ana, 2);  // a new invitation replaces the old link
  auto bens = invite(s, ben, 3);
  ASSERT_NE(ana_old.token, ana_new.token);

  struct Case {
    const char* what;
    std::string path;
    std::int64_t clock_offset;
  };
  // Every case gets the same 403 whatever the reason. The expired case moves the clock 5 seconds
  // past the week.
  const std::vector<Case> refused = {
      {"replaced token", signup_path(ana, ana_old.token), 0},
      {"another entry's token", signup_path(ana, bens.token), 0},
      {"never invited", signup_path(never_invited, bens.token), 0},
      {"unknown entry", signup_path(999999, bens.token), 0},
      {"wrong token", signup_path(ana, ana_new.token + "x"), 0},
      {"empty token", signup_path(ana, ""), 0},
      {"id not a number", "/api/user?alpha_interest_id=x&invitation_token=" + bens.token, 0},
      {"token missing", "/api/user?alpha_interest_id=" + std::to_string(ana), 0},
      {"expired", signup_path(ben, bens.token), 7 * 24 * 60 * 60 + 5},
  };
  for (const auto& c : refused) {
    now += c.clock_offset;
    EXPECT_EQ(s.client().post(c.path, new_user("new@example.com")).status, 403) << c.what;
    now -= c.clock_offset;
  }
  // A valid token with an address that has an account: 409, and the token stays usable.
  EXPECT_EQ(s.client().post(signup_path(ana, ana_new.token), new_user("TAKEN@example.com")).status,
            409);
  // The earlier 409 did not use up the token, so the same token creates the account now.
  EXPECT_EQ(s.client().post(signup_path(ana, ana_new.token), new_user("ana@example.com")).status,
            201);
  // The clock stays advanced here: Ben's week has 5 seconds left.
  now += 7 * 24 * 60 * 60 - 5;  // Ben's link still works just before its week is over
  EXPECT_EQ(s.client().post(signup_path(ben, bens.token), new_user("ben@example.com")).status, 201);
}

TEST(InvitationSignup, BadAttemptsAreLimitedPerAddress) {
  test::Server s;
  auto id = submitted_entry(s, "ana@example.com");
  auto invited = invite(s, id, 1);
  // Each attempt comes from a fresh client on the same address and is refused with 403.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(
        s.client().post(signup_path(id, "guess" + std::to_string(i)), new_user("a@b.c")).status,
        403);
  // After 20 failures even the valid token gets 429, so the count is kept per address and not per
  // client.
  EXPECT_EQ(s.client().post(signup_path(id, invited.token), new_user("ana@example.com")).status,
            429);
}

}  // namespace
