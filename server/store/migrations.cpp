/*
 * Keeps the SQLite schema as an ordered list of numbered migrations and hands that list out by
 * dialect name. The first migration creates every table and index. The food search migration adds
 * two FTS5 indexes over generic foods, the triggers that keep them current, and a backfill. A
 * later one renames invitation and waitlist secret columns to hold hashes, adds waitlist visitor
 * hashes, and adds the mail retry time. Each later migration alters tables the first creates, so
 * they only apply in sequence.
 */
#include "server/store/migrations.hpp"

namespace store {

namespace {

// Instants that records carry are RFC 3339 UTC text ("2025-01-05T15:07:00Z"); instants only
// the server reads (session expiry, rate limits) are Unix seconds. Booleans are 0/1.
// Tokens and codes are never stored in clear: only their SHA-256, as hex.
constexpr std::string_view initial_schema = R"sql(
CREATE TABLE users (
  id            INTEGER PRIMARY KEY,
  email         TEXT NOT NULL,
  email_key     TEXT NOT NULL UNIQUE,   -- lower-cased email: one account per address
  password_hash TEXT NOT NULL,
  phone         TEXT,
  street        TEXT,
  city          TEXT,
  state         TEXT,
  zip           TEXT,
  country       TEXT,
  first_name    TEXT,
  middle_name   TEXT,
  last_name     TEXT,
  created_at    TEXT NOT NULL,
  updated_at    TEXT NOT NULL
);

CREATE TABLE sessions (
  id           INTEGER PRIMARY KEY,
  token_hash   TEXT NOT NULL UNIQUE,
  user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at   INTEGER NOT NULL,
  last_seen_at INTEGER NOT NULL,
  expires_at   INTEGER NOT NULL,  -- absolute end; the idle end is last_seen_at + idle limit
  ip_address   TEXT
);
CREATE INDEX sessions_user ON sessions(user_id);

CREATE TABLE clients (
  id         INTEGER PRIMARY KEY,
  owner_id   INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title      TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX clients_owner ON clients(owner_id);

-- Users other than the owner who may work on a client (accepted invitations).
CREATE TABLE client_access (
  client_id     INTEGER NOT NULL REFERENCES clients(id) ON DELETE CASCADE,
  user_id       INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  invitation_id INTEGER REFERENCES invitations(id) ON DELETE SET NULL,
  granted_at    TEXT NOT NULL,
  PRIMARY KEY (client_id, user_id)
);
CREATE INDEX client_access_user ON client_access(user_id);

CREATE TABLE divisions (
  id          INTEGER PRIMARY KEY,
  client_id   INTEGER NOT NULL REFERENCES clients(id) ON DELETE CASCADE,
  divisions   TEXT NOT NULL,  -- {"meals":[{"name":..,"percentage":..}],"snacks":[..]}
  created_at  TEXT NOT NULL,
  created_by  INTEGER NOT NULL REFERENCES users(id),
  active      INTEGER NOT NULL DEFAULT 0 CHECK (active IN (0, 1)),
  archived    INTEGER NOT NULL DEFAULT 0 CHECK (archived IN (0, 1)),
  archived_at TEXT,
  archived_by INTEGER REFERENCES users(id)
);
CREATE INDEX divisions_client ON divisions(client_id);
CREATE UNIQUE INDEX divisions_one_active ON divisions(client_id) WHERE active = 1;

CREATE TABLE diets (
  id           INTEGER PRIMARY KEY,
  client_id    INTEGER NOT NULL REFERENCES clients(id) ON DELETE CASCADE,
  user_id      INTEGER NOT NULL REFERENCES users(id),
  division_id  INTEGER NOT NULL REFERENCES divisions(id),
  created_at   TEXT NOT NULL,
  active       INTEGER NOT NULL DEFAULT 0 CHECK (active IN (0, 1)),
  target_ratio REAL NOT NULL,
  water        REAL NOT NULL,
  fiber        REAL NOT NULL,
  protein      REAL NOT NULL,
  carbs        REAL NOT NULL,
  kcal         REAL NOT NULL,
  fat          REAL NOT NULL
);
CREATE INDEX diets_client ON diets(client_id);
CREATE UNIQUE INDEX diets_one_active ON diets(client_id) WHERE active = 1;

CREATE TABLE recipes (
  id                INTEGER PRIMARY KEY,
  client_id         INTEGER NOT NULL REFERENCES clients(id) ON DELETE CASCADE,
  title             TEXT NOT NULL,
  recipe_type       TEXT NOT NULL CHECK (recipe_type IN ('meal', 'snack', 'component')),
  diet_id           INTEGER REFERENCES diets(id) ON DELETE SET NULL,
  finished_grams    REAL,
  default_locked    INTEGER CHECK (default_locked IN (0, 1)),
  default_step_size REAL,
  default_min_grams REAL,
  default_max_grams REAL,
  created_by        INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at        TEXT NOT NULL,
  updated_at        TEXT NOT NULL
);
CREATE INDEX recipes_client ON recipes(client_id);

CREATE TABLE foods (
  id               INTEGER PRIMARY KEY,
  food_type        TEXT NOT NULL CHECK (food_type IN ('Generic', 'Custom', 'Component')),
  user_id          INTEGER REFERENCES users(id) ON DELETE SET NULL,
  fdc_id           INTEGER,
  source           TEXT NOT NULL
                   CHECK (source IN ('Foundation', 'Branded', 'Legacy', 'Survey', 'Client')),
  title            TEXT NOT NULL,
  description      TEXT,
  data             TEXT,  -- any JSON value, kept as received
  category         TEXT NOT NULL,
  subcategory      TEXT NOT NULL,
  carbs            REAL NOT NULL,
  protein          REAL NOT NULL,
  fat              REAL NOT NULL,
  fiber            REAL NOT NULL,
  water            REAL NOT NULL,
  kcal             REAL NOT NULL,
  keto_ratio       REAL,
  calcium_mg       REAL,
  iron_mg          REAL,
  potassium_mg     REAL,
  last_updated     TEXT NOT NULL,
  trust_level      TEXT NOT NULL CHECK (trust_level IN ('LabelDataOnly', 'ManufacturerReported',
                   'UserCreated', 'IndependentLabVerified', 'DieticianVerified', 'QuorvelVerified')),
  source_recipe_id INTEGER REFERENCES recipes(id) ON DELETE SET NULL,
  seed_key         TEXT UNIQUE  -- "<table>:<code>" for foods loaded from a seed table
);
CREATE INDEX foods_title ON foods(title);

-- The clients a custom or component food is available to. Generic foods have no rows here
-- and are available to everyone.
CREATE TABLE food_clients (
  food_id   INTEGER NOT NULL REFERENCES foods(id) ON DELETE CASCADE,
  client_id INTEGER NOT NULL REFERENCES clients(id) ON DELETE CASCADE,
  PRIMARY KEY (food_id, client_id)
);
CREATE INDEX food_clients_client ON food_clients(client_id);

CREATE TABLE recipe_foods (
  id        INTEGER PRIMARY KEY,
  recipe_id INTEGER NOT NULL REFERENCES recipes(id) ON DELETE CASCADE,
  food_id   INTEGER NOT NULL REFERENCES foods(id) ON DELETE CASCADE,
  amount    REAL NOT NULL,
  locked    INTEGER NOT NULL DEFAULT 0 CHECK (locked IN (0, 1)),
  step_size REAL NOT NULL,
  min_grams REAL,
  max_grams REAL,
  UNIQUE (recipe_id, food_id)
);

-- Every delta applied to a recipe, as received, in order: the recipe's change history.
CREATE TABLE recipe_changes (
  id         INTEGER PRIMARY KEY,
  recipe_id  INTEGER NOT NULL REFERENCES recipes(id) ON DELETE CASCADE,
  user_id    INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  operations TEXT NOT NULL  -- JSON array of the operations
);
CREATE INDEX recipe_changes_recipe ON recipe_changes(recipe_id);

CREATE TABLE invitations (
  id                  INTEGER PRIMARY KEY,
  client_id           INTEGER NOT NULL REFERENCES clients(id) ON DELETE CASCADE,
  user_id             INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  email               TEXT NOT NULL,
  code                TEXT NOT NULL UNIQUE,  -- shown to the inviting user, so kept as is
  status              TEXT NOT NULL DEFAULT 'Pending'
                      CHECK (status IN ('Pending', 'Accepted', 'Expired', 'Revoked')),
  created_at          TEXT NOT NULL,
  expires_at          TEXT NOT NULL,
  accepted_at         TEXT,
  accepted_by_user_id INTEGER REFERENCES users(id) ON DELETE SET NULL
);
CREATE INDEX invitations_client ON invitations(client_id);

-- Reset codes are answered for unknown addresses too (user_id NULL, never redeemable), so
-- the answer does not tell whether an address has an account.
CREATE TABLE password_reset_codes (
  id         INTEGER PRIMARY KEY,
  user_id    INTEGER REFERENCES users(id) ON DELETE CASCADE,
  code_hash  TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at    INTEGER,
  attempts   INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE alpha_interests (
  id                INTEGER PRIMARY KEY,
  ip_address        TEXT NOT NULL,
  email             TEXT,
  first_name        TEXT,
  last_name         TEXT,
  phone             TEXT,
  beta_contact      INTEGER NOT NULL DEFAULT 0 CHECK (beta_contact IN (0, 1)),
  message           TEXT,
  form_submitted_at TEXT,
  create_datetime   TEXT NOT NULL,
  status            TEXT NOT NULL DEFAULT 'Pending'
                    CHECK (status IN ('Pending', 'Invited', 'Accepted', 'Declined')),
  admin_notes       TEXT,
  invited_at        TEXT,
  invitation_token  TEXT,
  user_id           INTEGER REFERENCES users(id) ON DELETE SET NULL
);
CREATE INDEX alpha_interests_ip ON alpha_interests(ip_address);

-- Mail is written here in the same transaction as what caused it and delivered afterwards,
-- so a crash between the two never loses a message.
CREATE TABLE outgoing_mail (
  id         INTEGER PRIMARY KEY,
  recipient  TEXT NOT NULL,
  subject    TEXT NOT NULL,
  body       TEXT NOT NULL,
  created_at TEXT NOT NULL,
  sent_at    TEXT,
  attempts   INTEGER NOT NULL DEFAULT 0,
  last_error TEXT
);
CREATE INDEX outgoing_mail_unsent ON outgoing_mail(id) WHERE sent_at IS NULL;
)sql";

// Invitation codes and waitlist sign-up tokens are secrets like reset codes, so only their
// SHA-256 is kept; a waitlist visitor is recognised by a random cookie (its SHA-256 here),
// never by address alone; failed mail waits longer after each attempt.
constexpr std::string_view sharing_and_waitlist = R"sql(
ALTER TABLE invitations RENAME COLUMN code TO code_hash;
ALTER TABLE alpha_interests ADD COLUMN visitor_hash TEXT;
CREATE INDEX alpha_interests_visitor ON alpha_interests(visitor_hash);
ALTER TABLE alpha_interests RENAME COLUMN invitation_token TO invitation_token_hash;
ALTER TABLE outgoing_mail ADD COLUMN next_attempt_ms INTEGER;
)sql";

// Food search. Two full-text indexes over the titles and descriptions of the generic food
// library, kept current by triggers so every writer of `foods` needs to do nothing: trigrams
// find a word anywhere inside a longer word ("utter" in "Butter"), and the word index answers
// fragments too short for trigrams (one or two letters) by word prefix. Both read their text
// from `foods` (external content), so nothing is stored twice. Custom and component foods are
// not indexed: a search looks only at the ones its user can reach, a set bounded by that
// user's clients, while an index over every account's foods makes each search pay for all of
// them (bench/README.md).
constexpr std::string_view food_search_schema = R"sql(
CREATE VIRTUAL TABLE food_search_text USING fts5(
  title, description, content = 'foods', content_rowid = 'id',
  tokenize = 'trigram case_sensitive 0');
CREATE VIRTUAL TABLE food_search_words USING fts5(
  title, description, content = 'foods', content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2');

CREATE TRIGGER foods_search_insert AFTER INSERT ON foods WHEN new.food_type = 'Generic' BEGIN
  INSERT INTO food_search_text (rowid, title, description)
    VALUES (new.id, new.title, new.description);
  INSERT INTO food_search_words (rowid, title, description)
    VALUES (new.id, new.title, new.description);
END;
CREATE TRIGGER foods_search_delete AFTER DELETE ON foods WHEN old.food_type = 'Generic' BEGIN
  INSERT INTO food_search_text (food_search_text, rowid, title, description)
    VALUES ('delete', old.id, old.title, old.description);
  INSERT INTO food_search_words (food_search_words, rowid, title, description)
    VALUES ('delete', old.id, old.title, old.description);
END;
-- One trigger, so the old text always leaves the index before the new one enters.
CREATE TRIGGER foods_search_update AFTER UPDATE OF title, description, food_type ON foods BEGIN
  INSERT INTO food_search_text (food_search_text, rowid, title, description)
    SELECT 'delete', old.id, old.title, old.description WHERE old.food_type = 'Generic';
  INSERT INTO food_search_words (food_search_words, rowid, title, description)
    SELECT 'delete', old.id, old.title, old.description WHERE old.food_type = 'Generic';
  INSERT INTO food_search_text (rowid, title, description)
    SELECT new.id, new.title, new.description WHERE new.food_type = 'Generic';
  INSERT INTO food_search_words (rowid, title, description)
    SELECT new.id, new.title, new.description WHERE new.food_type = 'Generic';
END;

-- Foods that existed before this migration.
INSERT INTO food_search_text (rowid, title, description)
  SELECT id, title, description FROM foods WHERE food_type = 'Generic';
INSERT INTO food_search_words (rowid, title, description)
  SELECT id, title, description FROM foods WHERE food_type = 'Generic';

-- A user's own foods, newest first (the food library).
CREATE INDEX foods_by_user_newest ON foods(user_id, id);
-- The component food of a recipe.
CREATE INDEX foods_by_source_recipe ON foods(source_recipe_id);
-- Which recipes use a food (deleting a food or a component recipe asks this).
CREATE INDEX recipe_foods_by_food ON recipe_foods(food_id);
)sql";

// Each entry pairs a number, a name and the SQL it runs, listed in ascending number. Migration 4
// renames `invitations.code` to `code_hash`, the column the invitation store inserts and looks up
// by. It also adds `outgoing_mail.next_attempt_ms`, which the mail queue filters and orders on.
// Both stores therefore need migration 4 applied before they run. Migration 2 declares its FTS5
// tables with `foods` as external content and fills them from existing Generic rows. From then on,
// its triggers move a row in or out of both indexes whenever its type, title or description
// changes.
constexpr Migration sqlite_migrations[] = {
    {1, "initial schema", initial_schema},
    {2, "food search", food_search_schema},
    {4, "hashed invitation codes, waitlist visitors, mail back-off", sharing_and_waitlist},
};

}  // namespace

// The span views a namespace-scope constant array, so it stays valid for the whole program and the
// caller need not copy it.
std::span<const Migration> migrations_for(std::string_view dialect) {
  // The comparison is exact and case-sensitive: only the spelling "sqlite" gets the list.
  if (dialect == "sqlite") return sqlite_migrations;
  // Any other dialect gets an empty span, so it reads here as having no migrations rather than
  // raising an error.
  return {};
}

}  // namespace store
