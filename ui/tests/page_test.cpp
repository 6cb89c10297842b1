/*
 * Checks the generated page: its title is HTML-escaped, the content security policy comes before
 * the title, there is no inline script, and the page script loads before the host shim. Also
 * checks that the embedded page script equals ui/js/page.js on disk, and that JSON strings and
 * text edits escape text the same way.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ui/edits.hpp"
#include "ui/page.hpp"

namespace {

TEST(Page, TheDocumentLoadsTheScriptThenTheShimUnderItsPolicy) {
  auto html = ui::page_html("Q & <A>");
  EXPECT_NE(html.find("<title>Q &amp; &lt;A&gt;</title>"), std::string::npos);
  auto script = html.find("<script src=\"/ui/page.js\"></script>");
  auto shim = html.find("<script src=\"/ui/host.js\"></script>");
  ASSERT_NE(script, std::string::npos);
  ASSERT_NE(shim, std::string::npos);
  EXPECT_LT(script, shim);
  EXPECT_LT(html.find("<body>"), script);
  // No inline script: every <script> has a src.
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  auto policy = html.find("http-equiv=\"Content-Security-Policy\"");
  ASSERT_NE(policy, std::string::npos);
  EXPECT_LT(policy, html.find("<title>"));
  EXPECT_NE(html.find("script-src 'self';"), std::string::npos);
}

TEST(Page, TheCompiledScriptIsTheSourceFile) {
  // A relative path, so the test passes only when run from the source root.
  std::ifstream in("ui/js/page.js");  // tests run from the source root
  ASSERT_TRUE(in) << "ui/js/page.js not found from the working directory";
  std::stringstream source;
  source << in.rdbuf();
  EXPECT_EQ(ui::page_script(), source.str()) << "re-run cmake: the build embeds a stale script";
}

TEST(Edits, StringsAreValidJsonAndJavaScript) {
  struct Case {
    std::string in, out;
  };
  for (auto& c :
       std::vector<Case>{{"plain", "\"plain\""},
                         {"q\"b\\", R"("q\"b\\")"},
                         {"a\nb\tc\x01", R"("a\nb\tc\u0001")"},
                         {"line\xE2\x80\xA8sep\xE2\x80\xA9", R"("line\u2028sep\u2029")"},
                         {"caf\xC3\xA9 \xF0\x9F\x8D\xBD", "\"caf\xC3\xA9 \xF0\x9F\x8D\xBD\""},
                         {"cut \xF0\x9F", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""}}) {
    std::string out;
    ui::append_json_string(out, c.in);
    EXPECT_EQ(out, c.out);
    // Edits carry the same text, including text cut inside a character.
    ui::EditWriter edits;
    edits.create_text(3, c.in);
    EXPECT_EQ(edits.take(), R"([["t",3,)" + c.out + "]]");
  }
}

}  // namespace
