// Sharing a client by a mailed invitation code: send, list, redeem, revoke, expiry, and who
// may do what.

#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "records/codec.hpp"
#include "records/identity.hpp"
#include "records/invitation.hpp"
#include "server/store/database.hpp"
#include "server/tests/harness.hpp"

namespace {

using records::InvitationStatus;

// Seconds in one day; tests add multiples of it to the fake clock to step across the seven-day
// invitation lifetime.
constexpr std::int64_t day = 24 * 60 * 60;

// Creates a client as the caller and returns the id from the 201 answer; a different status fails
// the test, and value() throws if the body holds no id.
std::int64_t create_client(test::Client& c, const std::string& title) {
  auto r = c.post("/api/client", "{\"title\":" + test::json_string(title) + "}");
  EXPECT_EQ(r.status, 201) << r.body;
  return records::read<records::JSONID>(r.body).value().id;
}

// The signed-in caller's own user id from the auth check, compared against the sender and accepter
// ids in listed invitations.
std::int64_t user_id(test::Client& c) {
  return records::read<records::JSONID>(c.get("/api/auth/check").body).value().id;
}

std::string invitation_body(const std::string& email) {
  return "{\"email\":" + test::json_string(email) + "}";
}

// Lists a client's invitations as the caller; an unreadable body gives an empty vector, so the
// status check reports the failure instead of a throw.
std::vector<records::Invitation> invitations(test::Client& c, std::int64_t client) {
  auto r = c.get("/api/client/" + std::to_string(client) + "/invitations");
  EXPECT_EQ(r.status, 200) << r.body;
  return records::read<std::vector<records::Invitation>>(r.body).value_or(
      std::vector<records::Invitation>{});
}

// The code mailed to `to` (each test mails every address once).
struct Mailed {
  // Client id taken from the code's prefix; stays 0 when no mail to the address carried a code.
  std::int64_t client = 0;
  std::string code;
  std::string text;
};

// Passes the number of mails the test expects so far to the outbox, then scans every mail
// addressed to `to`. A line such as "Invitation code: 12-ABC" gives client 12 and code ABC. Each
// address is mailed once per test, so at most one mail matches.
Mailed mailed_code(test::Server& s, const std::string& to, std::size_t expected_mails) {
  Mailed m;
  for (const auto& mail : s.outbox(expected_mails)) {
    if (mail.find("To: <" + to + ">") == std::string::npos) continue;
    std::smatch match;
    // Only upper-case letters and the digits 2 to 7 match, so the code is read exactly as mailed.
    if (std::regex_search(mail, match, std::regex(R"(Invitation code: (\d+)-([A-Z2-7]+))"))) {
      m.client = std::stoll(match[1]);
      m.code = match[2];
      m.text = mail;
    }
  }
  return m;
}

std::string redeem_path(std::int64_t client, const std::string& code) {
  return "/api/client/" + std::to_string(client) + "/invitation/redeem/" + code;
}

std::string revoke_path(std::int64_t invitation) {
  return "/api/invitation/" + std::to_string(invitation) + "/revoke";
}

TEST(Invitations, TheMailedCodeSharesTheClientOnce) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto bob = s.user_client("bob@example.com");
  auto anna = create_client(ana, "Anna");
  EXPECT_TRUE(invitations(ana, anna).empty());

  // The address carries surrounding spaces, yet the mail is found under the bare address, so
  // sending trims it.
  auto sent = ana.post("/api/client/" + std::to_string(anna) + "/invitation",
                       invitation_body(" bob@example.com "));
  ASSERT_EQ(sent.status, 201) << sent.body;
  auto mail = mailed_code(s, "bob@example.com", 1);
  ASSERT_EQ(mail.client, anna) << mail.text;
  // 32 base32 characters at 5 bits each make the 160 bits.
  EXPECT_EQ(mail.code.size(), 32u);  // 160 random bits in base32
  EXPECT_NE(mail.text.find("ana@example.com shared a client with you"), std::string::npos);
  EXPECT_NE(mail.text.find("Redeem"), std::string::npos);
  EXPECT_EQ(mail.text.find("Anna"), std::string::npos);  // no patient name in mail

  // Neither the answer, the list nor the database holds the code itself.
  EXPECT_EQ(sent.body.find(mail.code), std::string::npos);
  // The % wildcards on both sides match any stored value that contains the code, so an empty
  // result shows no row embeds it.
  EXPECT_TRUE(
      s.db()
          .query("SELECT 1 FROM invitations WHERE code_hash LIKE ?", {"%" + mail.code + "%"})
          .empty());
  auto listed = invitations(ana, anna);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].email, "bob@example.com");
  // The listing leaves the code field empty.
  EXPECT_EQ(listed[0].code, "");
  EXPECT_EQ(listed[0].status, InvitationStatus::Pending);
  // user_id is the sender of the invitation, not its recipient.
  EXPECT_EQ(listed[0].user_id, user_id(ana));
  // expires_at and created_at are time points, so their difference is a duration: 7 * 86400 =
  // 604800 seconds.
  EXPECT_EQ(listed[0].expires_at - listed[0].created_at, std::chrono::seconds(7 * day));
  EXPECT_FALSE(listed[0].accepted_at);

  // Typed in lower case it still works; the answer is the client now shared.
  std::string lower = mail.code;
  // tolower takes the character as unsigned char, because a negative char value is undefined
  // behaviour for it; the server must match the code regardless of case.
  for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  auto redeemed = bob.post(redeem_path(anna, lower), "");
  ASSERT_EQ(redeemed.status, 200) << redeemed.body;
  // The redeem answer is the newly shared client record itself.
  EXPECT_EQ(records::read<records::Client>(redeemed.body).value(), (records::Client{anna, "Anna"}));
  auto bobs = records::read<std::vector<records::Client>>(bob.get("/api/client").body).value();
  EXPECT_EQ(bobs, (std::vector<records::Client>{{anna, "Anna"}}));

  listed = invitations(ana, anna);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].status, InvitationStatus::Accepted);
  EXPECT_EQ(listed[0].accepted_by_user_id, user_id(bob));
  EXPECT_TRUE(listed[0].accepted_at);
  // The shared user may read the invitation list and gets exactly the owner's view.
  EXPECT_EQ(invitations(bob, anna), listed);  // the shared user sees the same list

  // Used up: nobody redeems it again.
  auto carol = s.user_client("carol@example.com");
  // A fresh user is used, so the 404 comes from the spent code and not from existing access or a
  // failure limit.
  EXPECT_EQ(carol.post(redeem_path(anna, mail.code), "").status, 404);
}

TEST(Invitations, EveryUnusableCodeGetsTheSameAnswer) {
  // The server's clock lambda captures `now` by reference. Declaring it before `s` keeps it alive
  // for the server's whole life. It is atomic so the test can move the time while the server reads
  // it.
  std::atomic<std::int64_t> now{store::now_unix()};
  test::Server s({.clock = [&] { return now.load(); }});
  auto ana = s.user_client("ana@example.com");
  auto anna = create_client(ana, "Anna");
  auto ben = create_client(ana, "Ben");
  auto invite = [&](std::int64_t client, const std::string& to, std::size_t nth) {
    EXPECT_EQ(ana.post("/api/client/" + std::to_string(client) + "/invitation", invitation_body(to))
                  .status,
              201);
    return mailed_code(s, to, nth);
  };
  // The third argument counts all mails sent so far in this test, so it runs 1, 2, 3.
  auto used = invite(anna, "used@example.com", 1);
  auto revoked = invite(anna, "revoked@example.com", 2);
  auto for_ben = invite(ben, "ben@example.com", 3);
  auto users = s.user_client("user@example.com");
  ASSERT_EQ(users.post(redeem_path(anna, used.code), "").status, 200);
  // Index 0 is the revoked-to-be invitation, because it was sent after the used one and the list
  // is newest first.
  auto revoked_id = invitations(ana, anna).at(0).id;  // newest first
  ASSERT_EQ(ana.post(revoke_path(revoked_id), "").status, 200);

  struct Case {
    const char* what;
    std::int64_t client;
    std::string code;
    // Seconds added to the fake clock for this one request and taken off again afterwards, so each
    // later case sees the original time.
    std::int64_t clock_offset;
  };
  // Each case fails for a different reason. Client 0 selects a path whose client segment is not a
  // number. The expired case moves exactly 7 days ahead, which already counts as expired.
  const std::vector<Case> cases = {
      {"used", anna, used.code, 0},
      {"revoked", anna, revoked.code, 0},
      {"expired", ben, for_ben.code, 7 * day},
      {"for another client", anna, for_ben.code, 0},
      {"unknown", anna, std::string(32, 'A'), 0},
      {"client id not a number", 0, for_ben.code, 0},
  };
  std::optional<std::string> first_body;
  int n = 0;
  for (const auto& c : cases) {
    // A fresh user each time, so the failure limit does not interfere.
    auto someone = s.user_client("someone" + std::to_string(n++) + "@example.com");
    now += c.clock_offset;
    auto path =
        c.client == 0 ? "/api/client/x/invitation/redeem/" + c.code : redeem_path(c.client, c.code);
    auto r = someone.post(path, "");
    now -= c.clock_offset;
    EXPECT_EQ(r.status, 404) << c.what;
    // The first answer becomes the reference, and every later case must match it byte for byte, so
    // the answer never tells which reason applied.
    if (!first_body) first_body = r.body;
    EXPECT_EQ(r.body, *first_body) << c.what;
  }
  // The code for Ben was valid all along.
  EXPECT_EQ(users.post(redeem_path(ben, for_ben.code), "").status, 200);
}

TEST(Invitations, ExpireAfterSevenDays) {
  std::atomic<std::int64_t> now{store::now_unix()};
  test::Server s({.clock = [&] { return now.load(); }});
  auto ana = s.user_client("ana@example.com");
  auto bob = s.user_client("bob@example.com");
  auto anna = create_client(ana, "Anna");
  auto path = "/api/client/" + std::to_string(anna) + "/invitation";
  // The late invitation is sent first, so in the newest-first list the invitation to bob comes at
  // index 0 and the late one at index 1.
  ASSERT_EQ(ana.post(path, invitation_body("late@example.com")).status, 201);
  auto late = mailed_code(s, "late@example.com", 1);
  ASSERT_EQ(ana.post(path, invitation_body("bob@example.com")).status, 201);
  auto in_time = mailed_code(s, "bob@example.com", 2);
  EXPECT_NE(in_time.text.find(" (UTC)"), std::string::npos);  // the mail says when it expires

  // One second before the seven days are up the code still works; the following +1 reaches exactly
  // seven days, at which the late invitation reads as Expired.
  now += 7 * day - 1;
  EXPECT_EQ(bob.post(redeem_path(anna, in_time.code), "").status, 200);
  now += 1;
  auto listed = invitations(ana, anna);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].status, InvitationStatus::Accepted);
  EXPECT_EQ(listed[1].status, InvitationStatus::Expired);
  // Only a pending invitation can be revoked; an expired one answers 409.
  EXPECT_EQ(ana.post(revoke_path(listed[1].id), "").status, 409);
  auto carol = s.user_client("carol@example.com");
  // The expired code gets the same 404 as any other unusable code.
  EXPECT_EQ(carol.post(redeem_path(anna, late.code), "").status, 404);
}

TEST(Invitations, RedeemAttemptsAreLimitedLikeSignIn) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto anna = create_client(ana, "Anna");
  ASSERT_EQ(ana.post("/api/client/" + std::to_string(anna) + "/invitation",
                     invitation_body("bob@example.com"))
                .status,
            201);
  auto code = mailed_code(s, "bob@example.com", 1).code;
  auto bob = s.user_client("bob@example.com");
  // Five wrong guesses each get 404. The sixth attempt gets 429 even with the right code. Another
  // account then succeeds from the same address, so the count is kept per account.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(bob.post(redeem_path(anna, "GUESS" + std::to_string(i)), "").status, 404);
  // Blocked now, even with the right code: guessing gains nothing.
  EXPECT_EQ(bob.post(redeem_path(anna, code), "").status, 429);
  // Another account from the same address still gets through.
  EXPECT_EQ(s.user_client("carol@example.com").post(redeem_path(anna, code), "").status, 200);
}

TEST(Invitations, BadInputAndPointlessInvitations) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto anna = create_client(ana, "Anna");
  auto path = "/api/client/" + std::to_string(anna) + "/invitation";
  // The four bodies cover a missing field, a wrong type, an unparseable address and an empty one.
  for (auto bad : {"{}", "{\"email\":3}", "{\"email\":\"not an address\"}", "{\"email\":\"\"}"})
    EXPECT_EQ(ana.post(path, bad).status, 400) << bad;
  // Addresses that already reach the client: the owner, and a user it is shared with.
  EXPECT_EQ(ana.post(path, invitation_body("ANA@example.com")).status, 422);
  auto bob = s.user_client("bob@example.com");
  ASSERT_EQ(ana.post(path, invitation_body("bob@example.com")).status, 201);
  ASSERT_EQ(bob.post(redeem_path(anna, mailed_code(s, "bob@example.com", 1).code), "").status, 200);
  // Bob reaches the client now, so inviting him again is refused as pointless.
  EXPECT_EQ(ana.post(path, invitation_body("bob@example.com")).status, 422);
  // Redeeming a code for a client one reaches already leaves the code for its recipient.
  ASSERT_EQ(ana.post(path, invitation_body("carol@example.com")).status, 201);
  auto carols = mailed_code(s, "carol@example.com", 2).code;
  // The 409 leaves the invitation pending, which is why Carol can still redeem it next.
  EXPECT_EQ(bob.post(redeem_path(anna, carols), "").status, 409);
  EXPECT_EQ(s.user_client("carol@example.com").post(redeem_path(anna, carols), "").status, 200);
  // An invitation id that does not exist answers 404.
  EXPECT_EQ(ana.post("/api/invitation/999999/revoke", "").status, 404);
}

TEST(Invitations, SendingIsLimitedPerUser) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto path = "/api/client/" + std::to_string(create_client(ana, "Anna")) + "/invitation";
  // Twenty sends to distinct addresses all succeed, and the twenty-first gets 429.
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(ana.post(path, invitation_body("p" + std::to_string(i) + "@example.com")).status,
              201);
  EXPECT_EQ(ana.post(path, invitation_body("one-more@example.com")).status, 429);
}

// Who may do what with a client's invitations and shares. The owner may do everything but end
// their own access; a shared user works with invitations but revokes only their own, cannot
// delete the client and ends no share but their own; strangers reach nothing.
TEST(Invitations, WhoMayDoWhat) {
  test::Server s;
  auto owner = s.user_client("owner@example.com");
  auto shared = s.user_client("shared@example.com");
  auto other_shared = s.user_client("other@example.com");
  auto stranger = s.user_client("stranger@example.com");
  auto anonymous = s.client();
  auto client = create_client(owner, "Anna");
  auto c = std::to_string(client);
  // Running count of sent mails, incremented before each lookup, so mailed_code waits for the
  // right total.
  std::size_t mails = 0;
  // ASSERT_EQ inside a lambda only returns from the lambda, so a failed share does not stop the
  // test by itself.
  auto share = [&](test::Client& with, const std::string& email) {
    ASSERT_EQ(owner.post("/api/client/" + c + "/invitation", invitation_body(email)).status, 201);
    ASSERT_EQ(with.post(redeem_path(client, mailed_code(s, email, ++mails).code), "").status, 200);
  };
  share(shared, "shared@example.com");
  share(other_shared, "other@example.com");
  // Sends an invitation and counts its mail without reading it; the id comes from the 201 answer.
  auto pending_by = [&](test::Client& who, const std::string& email) {
    auto r = who.post("/api/client/" + c + "/invitation", invitation_body(email));
    EXPECT_EQ(r.status, 201) << r.body;
    ++mails;
    return records::read<records::Invitation>(r.body).value().id;
  };
  auto owners = std::to_string(pending_by(owner, "x1@example.com"));
  auto shareds = std::to_string(pending_by(shared, "x2@example.com"));
  // A second owner invitation that stays pending until the end of the test, where the owner
  // revokes it.
  auto owners_too = std::to_string(pending_by(owner, "x3@example.com"));
  auto owner_id = std::to_string(user_id(owner));
  auto shared_id = std::to_string(user_id(shared));
  auto other_id = std::to_string(user_id(other_shared));

  struct Row {
    std::string method, path, body;
    // Expected status for each caller; 0 means that caller is skipped for the row.
    long anonymous, stranger, shared, owner;
  };
  // Rows run in order, and within a row the callers run as anonymous, stranger, shared, owner, so
  // earlier calls change what later ones see. The shared user revokes their own invitation, then
  // the owner gets 409. The owner's 204 ends the other shared user's access.
  const std::vector<Row> rows = {
      {"GET", "/api/client/" + c + "/invitations", "", 401, 404, 200, 200},
      {"POST", "/api/client/" + c + "/invitation", invitation_body("new@example.com"), 401, 404,
       201, 201},
      // The shared user may not revoke the owner's invitation; the owner then may.
      {"POST", "/api/invitation/" + owners + "/revoke", "", 401, 404, 403, 200},
      // The shared user revokes their own; after that it is no longer pending.
      {"POST", "/api/invitation/" + shareds + "/revoke", "", 401, 404, 200, 409},
      {"DELETE", "/api/client/" + c + "/access/" + owner_id, "", 401, 404, 403, 403},
      {"DELETE", "/api/client/" + c + "/access/" + other_id, "", 401, 404, 403, 204},
      {"DELETE", "/api/client/" + c, "", 401, 404, 403, 0},  // the owner's delete: below
  };
  // Indexed in the same order as `callers`, for failure messages.
  const char* names[] = {"anonymous", "stranger", "shared", "owner"};
  for (const auto& row : rows) {
    std::pair<test::Client*, long> callers[] = {{&anonymous, row.anonymous},
                                                {&stranger, row.stranger},
                                                {&shared, row.shared},
                                                {&owner, row.owner}};
    for (int i = 0; i < 4; ++i) {
      if (callers[i].second == 0) continue;
      // An empty body string is sent as no body at all.
      auto r = callers[i].first->request(row.method, row.path,
                                         row.body.empty() ? std::nullopt : std::optional(row.body));
      EXPECT_EQ(r.status, callers[i].second) << row.method << " " << row.path << " as " << names[i];
    }
  }
  // The other shared user lost access; the shared user may leave on their own.
  EXPECT_EQ(other_shared.get("/api/client/" + c + "/invitations").status, 404);
  // The shared user may end their own access, and afterwards they reach nothing.
  EXPECT_EQ(shared.del("/api/client/" + c + "/access/" + shared_id).status, 204);
  EXPECT_EQ(shared.get("/api/client/" + c + "/invitations").status, 404);
  // The share is already gone, so ending it again answers 404.
  EXPECT_EQ(owner.del("/api/client/" + c + "/access/" + shared_id).status, 404);  // gone already
  EXPECT_EQ(owner.post("/api/invitation/" + owners_too + "/revoke", "").status, 200);
  // The owner's delete of the client was skipped in the table and is done last, once every other
  // check has run.
  EXPECT_EQ(owner.del("/api/client/" + c).status, 204);
}

}  // namespace
