// Sign-in, sessions, registration, account reads and updates, password reset.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

#include "records/codec.hpp"
#include "records/identity.hpp"
#include "server/tests/harness.hpp"

namespace {

using test::json_string;

// Builds the JSON body of a sign-in request from an address and a clear-text password, with each
// value passed through json_string.
std::string login_body(const std::string& email, const std::string& password) {
  return "{\"email\":" + json_string(email) + ",\"pwd_clear\":" + json_string(password) + "}";
}

TEST(Sessions, SignInSetsAnHttpOnlyCookieThatCarriesTheSession) {
  test::Server s;
  auto id = s.add_user("ana@example.com", "correct horse");
  auto c = s.client();

  // The address has capitals and a trailing blank, yet it matches because accounts are looked up
  // by the trimmed, lower-cased key. The reply carries the address as stored.
  auto r = c.post("/api/auth/login", login_body("Ana@Example.com ", "correct horse"));
  ASSERT_EQ(r.status, 200) << r.body;
  auto user = records::read<records::User>(r.body);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->id, id);
  EXPECT_EQ(user->email, "ana@example.com");
  ASSERT_EQ(r.set_cookies.size(), 1u);
  EXPECT_NE(r.set_cookies[0].find("HttpOnly"), std::string::npos);
  EXPECT_NE(r.set_cookies[0].find("Path=/"), std::string::npos);
  EXPECT_EQ(r.set_cookies[0].find("Secure"), std::string::npos);  // plain HTTP here
  ASSERT_TRUE(c.cookie);
  // 256 bits is 32 bytes, and 32 bytes in unpadded base64 take ceil(256 / 6) = 43 characters.
  EXPECT_GE(c.cookie->size(), 43u);  // 256 bits

  // The client now holds the cookie, which authenticates both the check and a read of the user's
  // own record.
  auto check = c.get("/api/auth/check");
  EXPECT_EQ(check.status, 200);
  EXPECT_EQ(records::read<records::JSONID>(check.body).value().id, id);
  EXPECT_EQ(c.get("/api/user/" + std::to_string(id)).status, 200);

  // The token is stored hashed: the database never holds the cookie value.
  auto stored = s.db().query("SELECT token_hash FROM sessions");
  // One sign-in leaves exactly one session row.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0].text(0), *c.cookie);
}

TEST(Sessions, EverySignInIssuesANewTokenAndReplacesTheOldSession) {
  test::Server s;
  s.add_user("ana@example.com", "correct horse");
  auto c = s.client();
  // Each sign-in replaces the cookie the client holds, so first keeps the original token for the
  // replay below.
  c.login("ana@example.com", "correct horse");
  auto first = *c.cookie;
  c.login("ana@example.com", "correct horse");
  EXPECT_NE(*c.cookie, first);

  // A separate client replaying the first token shows that the old session was ended on the
  // server, not merely replaced on this client.
  auto stale = s.client();
  stale.cookie = first;
  EXPECT_EQ(stale.get("/api/auth/check").status, 401);
  EXPECT_EQ(c.get("/api/auth/check").status, 200);
}

TEST(Sessions, LogoutEndsTheSessionAndClearsTheCookie) {
  test::Server s;
  auto c = s.user_client("ana@example.com");
  auto token = *c.cookie;
  // Logout takes an empty body and answers 204 with no content.
  auto r = c.post("/api/auth/logout", "");
  EXPECT_EQ(r.status, 204);
  ASSERT_EQ(r.set_cookies.size(), 1u);
  // Max-Age=0 tells the browser to drop the cookie at once.
  EXPECT_NE(r.set_cookies[0].find("Max-Age=0"), std::string::npos);

  auto replay = s.client();
  replay.cookie = token;
  auto check = replay.get("/api/auth/check");
  EXPECT_EQ(check.status, 401);
  EXPECT_FALSE(records::read<records::JSONID>(check.body));  // the app reads this as signed out
  EXPECT_EQ(replay.get("/api/client").status, 401);
  // Logging out without a session is harmless.
  EXPECT_EQ(s.client().post("/api/auth/logout", "").status, 204);
}

TEST(Sessions, IdleAndAbsoluteExpiryEndASession) {
  test::Server s;
  auto idle = s.user_client("idle@example.com");
  auto old = s.user_client("old@example.com");
  // The test rewrites the stored times instead of waiting. last_seen_at is set 25 * 3600 = 90000
  // seconds back, a day and an hour without activity. expires_at is set one second in the past.
  auto now = store::now_unix();
  s.db().execute(
      "UPDATE sessions SET last_seen_at = ? WHERE user_id = (SELECT id FROM users WHERE email = "
      "'idle@example.com')",
      {now - 25 * 3600});
  s.db().execute(
      "UPDATE sessions SET expires_at = ? WHERE user_id = (SELECT id FROM users WHERE email = "
      "'old@example.com')",
      {now - 1});
  // Each kind of expiry is checked on its own client, so one test covers both limits.
  EXPECT_EQ(idle.get("/api/auth/check").status, 401);
  EXPECT_EQ(old.get("/api/auth/check").status, 401);
  EXPECT_EQ(s.db().query("SELECT 1 FROM sessions").size(), 0u);  // expired rows are removed
}

TEST(Sessions, WrongPasswordAndUnknownAddressAnswerTheSame) {
  test::Server s;
  s.add_user("ana@example.com", "correct horse");
  auto wrong = s.client().post("/api/auth/login", login_body("ana@example.com", "wrong horse"));
  auto unknown = s.client().post("/api/auth/login", login_body("bob@example.com", "wrong horse"));
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(unknown.status, 401);
  // The bodies match, not just the status codes, so the reply does not tell whether the address
  // has an account.
  EXPECT_EQ(wrong.body, unknown.body);
  // A failed sign-in sets no cookie.
  EXPECT_TRUE(wrong.set_cookies.empty());
}

TEST(Sessions, RepeatedFailuresLockTheAccountForAWhile) {
  test::Server s;
  s.add_user("ana@example.com", "correct horse");
  auto c = s.client();
  // Five failed attempts in a row on one account are enough for the lock.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(c.post("/api/auth/login", login_body("ana@example.com", "guess")).status, 401);
  // Even the right password is refused now, so guessing cannot go on; the answer says when the
  // oldest failure leaves the 15-minute window.
  auto locked = c.post("/api/auth/login", login_body("ana@example.com", "correct horse"));
  EXPECT_EQ(locked.status, 429);
  // Prefixing "0" keeps std::stoi from throwing when the header is missing; the result is then 0,
  // and the range checks below fail instead.
  auto retry = std::stoi("0" + locked.header("retry-after"));
  // The window is 15 * 60 = 900 seconds; the lower bound of 890 leaves room for the time the
  // failed requests took.
  EXPECT_GE(retry, 890);
  EXPECT_LE(retry, 900);
  // Other accounts are not affected by one account's lock.
  s.add_user("bob@example.com", "battery staple");
  // This runs from the same client, so its address also collected five failures, which stays under
  // the per-address limit exercised in the next test.
  EXPECT_EQ(c.post("/api/auth/login", login_body("bob@example.com", "battery staple")).status, 200);
}

// quorvel-web signs in every browser tab from its own address; the service limits by the
// browser's address it forwards, and believes the header only from a trusted proxy.
TEST(Sessions, FailuresCountPerForwardedAddressBehindATrustedProxy) {
  test::Server s({.trusted_proxies = {"127.0.0.1"}});
  s.add_user("ana@example.com", "correct horse");
  // Each call makes a new client whose requests carry the given forwarded address.
  auto browser = [&](const std::string& address) {
    auto c = s.client();
    c.extra_headers = {"X-Forwarded-For: " + address};
    return c;
  };
  auto guessing = browser("198.51.100.7");
  for (int i = 0; i < 20; ++i)  // other accounts each time: only the address limit applies
    EXPECT_EQ(guessing
                  .post("/api/auth/login",
                        login_body("nobody" + std::to_string(i) + "@example.com", "guess"))
                  .status,
              401);
  // Twenty failures from one forwarded address lock that address, even though the account itself
  // was never guessed at.
  EXPECT_EQ(guessing.post("/api/auth/login", login_body("ana@example.com", "correct horse")).status,
            429);
  // Another tab of the same quorvel-web, and the proxy's own address, are not locked out.
  EXPECT_EQ(browser("198.51.100.8")
                .post("/api/auth/login", login_body("ana@example.com", "correct horse"))
                .status,
            200);
  // A client without the header is counted under the proxy's own address, which has no failures.
  EXPECT_EQ(
      s.client().post("/api/auth/login", login_body("ana@example.com", "correct horse")).status,
      200);

  // Without a trusted proxy the header is the client's own claim and changes nothing.
  test::Server direct;
  direct.add_user("ana@example.com", "correct horse");
  // A new client and a different header value each time; without trust, all of them count against
  // the one real connection address.
  for (int i = 0; i < 20; ++i) {
    auto c = direct.client();
    c.extra_headers = {"X-Forwarded-For: 203.0.113." + std::to_string(i)};
    EXPECT_EQ(
        c.post("/api/auth/login", login_body("x" + std::to_string(i) + "@example.com", "guess"))
            .status,
        401);
  }
  auto c = direct.client();
  c.extra_headers = {"X-Forwarded-For: 203.0.113.99"};
  // Twenty failures from the real address lock it, whatever address the header claims.
  EXPECT_EQ(c.post("/api/auth/login", login_body("ana@example.com", "correct horse")).status, 429);
}

TEST(Sessions, TheForwardedClientIsReadFromTheNearestTrustedHopOutwards) {
  test::Server s({.trusted_proxies = {"127.0.0.1", "10.0.0.2"}});
  s.add_user("ana@example.com", "correct horse");
  struct Case {
    const char* forwarded;  // nullptr: no header
    const char* recorded;   // the address the session keeps
  };
  // The header is read right to left: trusted hops are skipped and the first untrusted entry is
  // the client. If every entry is trusted, the leftmost one is kept. Unparsable input falls back
  // to the connecting address, IPv4-mapped IPv6 is recorded as plain IPv4, and brackets around
  // IPv6 are removed.
  const Case cases[] = {
      {nullptr, "127.0.0.1"},
      {"198.51.100.7", "198.51.100.7"},
      {"203.0.113.9, 10.0.0.2", "203.0.113.9"},   // through a second trusted proxy
      {"1.2.3.4, 198.51.100.7", "198.51.100.7"},  // what the client wrote itself is not believed
      {"10.0.0.2", "10.0.0.2"},                   // only trusted hops: the furthest one
      {"not an address", "127.0.0.1"},            // garbage: the proxy itself
      {"::ffff:198.51.100.7", "198.51.100.7"},
      {"[2001:db8::1]", "2001:db8::1"},
  };
  for (const auto& k : cases) {
    auto c = s.client();
    if (k.forwarded) c.extra_headers = {std::string("X-Forwarded-For: ") + k.forwarded};
    c.login("ana@example.com", "correct horse");
    // Each login from a new client adds a session row, so the highest id belongs to this
    // iteration.
    auto row = s.db().query_one("SELECT ip_address FROM sessions ORDER BY id DESC LIMIT 1", {});
    ASSERT_TRUE(row);
    // The streamed text names the failing case; a nullptr cannot be streamed as a string, hence
    // the "(none)" fallback.
    EXPECT_EQ(row->text(0), k.recorded) << (k.forwarded ? k.forwarded : "(none)");
  }
}

TEST(Registration, IsClosedUnlessOpened) {
  test::Server s;
  // The body is complete and well-formed, so the 403 comes from registration being closed, not
  // from bad input.
  auto body =
      "{\"email\":\"new@example.com\",\"pwd_clear\":\"secret1\",\"phone\":null,"
      "\"street\":null,\"city\":null,\"state\":null,\"zip\":null,\"country\":null,"
      "\"first_name\":\"New\",\"middle_name\":null,\"last_name\":null}";
  EXPECT_EQ(s.client().post("/api/user", body).status, 403);
  EXPECT_EQ(s.db().query("SELECT 1 FROM users").size(), 0u);
}

TEST(Registration, CreatesAccountsAndRefusesDuplicatesAndBadData) {
  // Registration is opened through the server options.
  test::Server s({.open_registration = true});
  auto c = s.client();
  // Only the address, password, first name and last name are sent; the other profile fields are
  // left out of the JSON.
  auto make = [](const std::string& email, const std::string& pwd) {
    return "{\"email\":" + json_string(email) + ",\"pwd_clear\":" + json_string(pwd) +
           ",\"first_name\":\"Ana\",\"last_name\":null}";
  };
  auto created = c.post("/api/user", make("ana@example.com", "secret1"));
  ASSERT_EQ(created.status, 201) << created.body;
  auto user = records::read<records::User>(created.body);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->first_name, "Ana");

  struct Case {
    std::string email, password;
    long status;
  };
  // Each case differs from the created account in one way. A case-only variant of the address
  // collides on the lower-cased key (409). An address without an at-sign, an empty one, a
  // five-character password and a 200-character one are refused as input (400).
  for (const auto& k : std::vector<Case>{
           {"ANA@example.com", "secret1", 409},  // same address, other case
           {"not-an-address", "secret1", 400},
           {"", "secret1", 400},
           {"two@example.com", "short", 400},
           {"three@example.com", std::string(200, 'x'), 400},
       }) {
    EXPECT_EQ(c.post("/api/user", make(k.email, k.password)).status, k.status) << k.email;
  }
  // Only the first account exists, so none of the refused requests left a row.
  EXPECT_EQ(s.db().query("SELECT 1 FROM users").size(), 1u);
  // The new account signs in with its password.
  c.login("ana@example.com", "secret1");
}

TEST(Accounts, AUserReadsAndUpdatesOnlyThemself) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto bob_id = s.add_user("bob@example.com", "battery staple");
  // The user's own id is taken from the check reply.
  auto ana_id = records::read<records::JSONID>(ana.get("/api/auth/check").body).value().id;

  // Another user's record answers 404 for both read and write.
  EXPECT_EQ(ana.get("/api/user/" + std::to_string(bob_id)).status, 404);
  EXPECT_EQ(ana.put("/api/user/" + std::to_string(bob_id), "{\"email\":\"x@example.com\"}").status,
            404);

  // This is a full update; fields sent as null come back empty, as street shows below.
  auto r = ana.put("/api/user/" + std::to_string(ana_id),
                   "{\"email\":\"ana.new@example.com\",\"phone\":\"+31 6 1234\",\"street\":null,"
                   "\"city\":\"Utrecht\",\"state\":null,\"zip\":null,\"country\":null,"
                   "\"first_name\":\"Ana\",\"middle_name\":null,\"last_name\":null}");
  ASSERT_EQ(r.status, 200) << r.body;
  auto user = records::read<records::User>(r.body).value();
  EXPECT_EQ(user.email, "ana.new@example.com");
  EXPECT_EQ(user.city, "Utrecht");
  EXPECT_EQ(user.street, std::nullopt);
  auto fetched = records::read<records::User>(ana.get("/api/user/" + std::to_string(ana_id)).body);
  // A later read equals the PUT reply, so the reply shows what was stored.
  EXPECT_EQ(fetched.value(), user);

  // Taking another account's address is a conflict; a broken address is refused; the stored
  // account is left as it was.
  EXPECT_EQ(
      ana.put("/api/user/" + std::to_string(ana_id), "{\"email\":\"BOB@example.com\"}").status,
      409);
  // An address of only blanks trims to empty and is refused with 400.
  EXPECT_EQ(ana.put("/api/user/" + std::to_string(ana_id), "{\"email\":\"   \"}").status, 400);
  // Neither refused update changed the stored record.
  EXPECT_EQ(
      records::read<records::User>(ana.get("/api/user/" + std::to_string(ana_id)).body).value(),
      user);
  // The old address no longer signs in, the new one does.
  EXPECT_EQ(
      s.client().post("/api/auth/login", login_body("ana@example.com", "correct horse")).status,
      401);
  // Signing in with the new address succeeds, so the key was updated together with the address.
  s.client().login("ana.new@example.com", "correct horse");
}

TEST(Accounts, AddressChangesAreLimitedPerUser) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto bob = s.user_client("bob@example.com");
  // Builds the signed-in user's own path from the check reply, on every call.
  auto path = [](test::Client& c) {
    return "/api/user/" +
           std::to_string(records::read<records::JSONID>(c.get("/api/auth/check").body).value().id);
  };
  auto with_email = [](const std::string& email, const std::string& city) {
    return "{\"email\":" + json_string(email) + ",\"city\":" + json_string(city) + "}";
  };
  // Five attempts to change the address, taken (409) or not, within the hour...
  EXPECT_EQ(ana.put(path(ana), with_email("bob@example.com", "Utrecht")).status, 409);
  EXPECT_EQ(ana.put(path(ana), with_email("carl@example.com", "Utrecht")).status, 200);
  EXPECT_EQ(ana.put(path(ana), with_email("bob@example.com", "Utrecht")).status, 409);
  EXPECT_EQ(ana.put(path(ana), with_email("dora@example.com", "Utrecht")).status, 200);
  EXPECT_EQ(ana.put(path(ana), with_email("bob@example.com", "Utrecht")).status, 409);
  // ...then no more probing of addresses, with the wait in Retry-After.
  auto refused = ana.put(path(ana), with_email("bob@example.com", "Utrecht"));
  // The sixth attempt within the hour is refused.
  EXPECT_EQ(refused.status, 429);
  // More than 3500 seconds left fits an hour-long window (3600 seconds) that began with the first
  // attempt moments earlier.
  EXPECT_GT(std::stoi("0" + refused.header("retry-after")), 3500);
  // A free address is refused too, so the limit counts attempts, not conflicts.
  EXPECT_EQ(ana.put(path(ana), with_email("erin@example.com", "Utrecht")).status, 429);
  // Saving the profile with the address as it is (case and blanks aside) still works, and the
  // limit is ana's alone.
  EXPECT_EQ(ana.put(path(ana), with_email(" DORA@example.com", "Leiden")).status, 200);
  // Another user's first change goes through.
  EXPECT_EQ(bob.put(path(bob), with_email("bob.new@example.com", "Delft")).status, 200);
}

// The id and code taken from one reset mail; id stays 0 and code stays empty when a pattern is not
// found.
struct MailedCode {
  std::int64_t id = 0;
  std::string code;
};

// Each regex_search returns the first match anywhere in the mail text. The code pattern needs at
// least one space after the colon and stops at the first character that is not a letter, digit,
// underscore or dash.
MailedCode parse_mail(const std::string& mail) {
  std::smatch m;
  MailedCode out;
  if (std::regex_search(mail, m, std::regex("Reset code ID: (\\d+)"))) out.id = std::stoll(m[1]);
  if (std::regex_search(mail, m, std::regex("Reset code: +([A-Za-z0-9_-]+)"))) out.code = m[1];
  return out;
}

// Builds the body of a reset confirmation from the mailed id, the address, the code and the new
// password.
std::string confirm_body(std::int64_t id, const std::string& email, const std::string& code,
                         const std::string& password) {
  return "{\"password_reset_code_id\":" + std::to_string(id) + ",\"email\":" + json_string(email) +
         ",\"reset_code_plain_text\":" + json_string(code) +
         ",\"new_password\":" + json_string(password) + "}";
}

TEST(PasswordReset, MailedCodeSetsANewPasswordOnceAndSignsIn) {
  test::Server s;
  s.add_user("ana@example.com", "correct horse");
  auto other_device = s.client();
  // This session is opened before the reset; the end of the test checks that the reset ended it.
  other_device.login("ana@example.com", "correct horse");

  auto r = s.client().post("/api/auth/password-reset-request", "{\"email\":\"ana@example.com\"}");
  ASSERT_EQ(r.status, 200) << r.body;
  // The id in the reply must equal the one in the mail.
  auto answered = records::read<records::JSONID>(r.body).value().id;
  auto mails = s.outbox(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("To: <ana@example.com>"), std::string::npos);
  auto mailed = parse_mail(mails[0]);
  EXPECT_EQ(mailed.id, answered);
  // The code is at least 32 characters long.
  EXPECT_GE(mailed.code.size(), 32u);
  // Only a digest of the code is stored.
  EXPECT_EQ(
      s.db().query("SELECT 1 FROM password_reset_codes WHERE code_hash = ?", {mailed.code}).size(),
      0u);

  // Once delivered, the message body (holding the code) is not kept in the database.
  for (int i = 0;
       i < 100 && !s.db().query("SELECT 1 FROM outgoing_mail WHERE sent_at IS NULL").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above polls up to 100 times at 10 ms, about one second, until no mail row lacks
  // sent_at. The LIKE pattern wraps the code in % to find it anywhere in a stored body.
  EXPECT_EQ(s.db()
                .query("SELECT 1 FROM outgoing_mail WHERE body LIKE ?", {"%" + mailed.code + "%"})
                .size(),
            0u);

  auto c = s.client();
  // A wrong code and a wrong address are each refused, and neither uses up the code, since the
  // right request still succeeds afterwards.
  EXPECT_EQ(c.post("/api/auth/password-reset-confirm",
                   confirm_body(mailed.id, "ana@example.com", mailed.code + "x", "new secret"))
                .status,
            401);
  EXPECT_EQ(c.post("/api/auth/password-reset-confirm",
                   confirm_body(mailed.id, "bob@example.com", mailed.code, "new secret"))
                .status,
            401);
  // An id that does not exist answers 404, unlike the 401 for a wrong code or address.
  EXPECT_EQ(c.post("/api/auth/password-reset-confirm",
                   confirm_body(mailed.id + 1000, "ana@example.com", mailed.code, "new secret"))
                .status,
            404);
  auto ok = c.post("/api/auth/password-reset-confirm",
                   confirm_body(mailed.id, "ana@example.com", mailed.code, "new secret"));
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(records::read<records::User>(ok.body).value().email, "ana@example.com");
  // The reset reply also opened a session for this client.
  EXPECT_EQ(c.get("/api/auth/check").status, 200);  // signed in by the reset

  // Single use; the old password and the sessions that knew it are gone.
  EXPECT_EQ(s.client()
                .post("/api/auth/password-reset-confirm",
                      confirm_body(mailed.id, "ana@example.com", mailed.code, "third one"))
                .status,
            401);
  // The session opened before the reset no longer passes the check.
  EXPECT_EQ(other_device.get("/api/auth/check").status, 401);
  EXPECT_EQ(
      s.client().post("/api/auth/login", login_body("ana@example.com", "correct horse")).status,
      401);
  // Only the new password signs in.
  s.client().login("ana@example.com", "new secret");
}

TEST(PasswordReset, UnknownAddressIsAnsweredLikeAKnownOne) {
  test::Server s;
  s.add_user("ana@example.com", "correct horse");
  auto known =
      s.client().post("/api/auth/password-reset-request", "{\"email\":\"ana@example.com\"}");
  auto unknown =
      s.client().post("/api/auth/password-reset-request", "{\"email\":\"nobody@example.com\"}");
  EXPECT_EQ(known.status, 200);
  EXPECT_EQ(unknown.status, 200);
  auto k = records::read<records::JSONID>(known.body);
  auto u = records::read<records::JSONID>(unknown.body);
  ASSERT_TRUE(k && u);
  EXPECT_EQ(u->id, k->id + 1);  // same id sequence: nothing tells the two apart
  // Only the known address produced a mail.
  EXPECT_EQ(s.outbox(1).size(), 1u);
  // The unknown address's mail was written to look alike and never kept or sent.
  EXPECT_EQ(s.db().query("SELECT recipient FROM outgoing_mail").size(), 1u);
  // After a 200 ms wait the outbox is counted again, giving a mail for the unknown address time to
  // show up if one were sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(s.outbox().size(), 1u);
  // A code issued for an unknown address can never be redeemed.
  EXPECT_EQ(s.client()
                .post("/api/auth/password-reset-confirm",
                      confirm_body(u->id, "nobody@example.com", "x", "new secret"))
                .status,
            401);
}

TEST(PasswordReset, ExpiredCodesAndGuessingAreRefused) {
  test::Server s;
  s.add_user("ana@example.com", "correct horse");
  s.client().post("/api/auth/password-reset-request", "{\"email\":\"ana@example.com\"}");
  auto first = parse_mail(s.outbox(1).at(0));
  // Setting expires_at one second in the past expires the first code without waiting.
  s.db().execute("UPDATE password_reset_codes SET expires_at = ? WHERE id = ?",
                 {store::now_unix() - 1, first.id});
  EXPECT_EQ(s.client()
                .post("/api/auth/password-reset-confirm",
                      confirm_body(first.id, "ana@example.com", first.code, "new secret"))
                .status,
            401);

  s.client().post("/api/auth/password-reset-request", "{\"email\":\"ana@example.com\"}");
  auto mails = s.outbox(2);
  ASSERT_EQ(mails.size(), 2u);
  // Outbox order is not relied on: the mail whose id differs from the first code's id is the new
  // one.
  auto second = parse_mail(mails[0]).id == first.id ? parse_mail(mails[1]) : parse_mail(mails[0]);
  // Five wrong codes are sent; their replies are not checked, only their effect on the right code
  // afterwards.
  for (int i = 0; i < 5; ++i)
    s.client().post(
        "/api/auth/password-reset-confirm",
        confirm_body(second.id, "ana@example.com", "guess" + std::to_string(i), "x123456"));
  // After five wrong guesses even the right code no longer works.
  EXPECT_EQ(s.client()
                .post("/api/auth/password-reset-confirm",
                      confirm_body(second.id, "ana@example.com", second.code, "new secret"))
                .status,
            401);
}

TEST(PasswordReset, ACodeWorksForThirtyMinutes) {
  // An atomic value that the server reads through the clock option, so the test can move time
  // while the server's threads read it.
  std::atomic<std::int64_t> now{store::now_unix()};
  test::Server s({.clock = [&] { return now.load(); }});
  s.add_user("ana@example.com", "correct horse");
  // Requests a code and confirms it seconds_later. The clock is then wound back, so the next call
  // starts from the same time.
  auto reset_at = [&](std::int64_t seconds_later, std::size_t mails) {
    s.client().post("/api/auth/password-reset-request", "{\"email\":\"ana@example.com\"}");
    auto all = s.outbox(mails);
    // The newest code: the highest id.
    std::vector<MailedCode> codes;
    for (const auto& m : all) codes.push_back(parse_mail(m));
    // Mails from earlier calls stay in the outbox, so the newest code is chosen by its highest id.
    auto newest =
        *std::max_element(codes.begin(), codes.end(), [](auto& a, auto& b) { return a.id < b.id; });
    now += seconds_later;
    auto status = s.client()
                      .post("/api/auth/password-reset-confirm",
                            confirm_body(newest.id, "ana@example.com", newest.code, "new secret"))
                      .status;
    now -= seconds_later;
    return status;
  };
  // At exactly 1800 seconds the code is refused, while at 1799 a fresh code still works, so a code
  // is valid for less than thirty full minutes.
  EXPECT_EQ(reset_at(30 * 60, 1), 401);
  EXPECT_EQ(reset_at(30 * 60 - 1, 2), 200);
}

}  // namespace
