// q7's manual page lists exactly the options and program arguments of `q7 --help`, and groff
// renders it without a warning.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "run_program.h"

namespace {

const std::string kPage = std::string(Q7_SOURCE_DIR) + "/docs/q7.1";

// The names an option or argument line starts with: "--frames" of "  --frames N ...", ":IDU:".
std::set<std::string> HelpNames(const std::string& help) {
  std::set<std::string> names;
  std::istringstream in(help);
  static const std::regex line(R"(^  (--[a-z][a-z-]*|:[A-Z]+:)( |$))");
  std::smatch m;
  for (std::string s; std::getline(in, s);)
    if (std::regex_search(s, m, line)) names.insert(m[1]);
  return names;
}

// The names in the tags of the OPTIONS section: the line after each .TP.
std::set<std::string> PageNames(const std::string& page) {
  std::set<std::string> names;
  std::istringstream in(page);
  static const std::regex name(R"((\\-\\-[a-z][a-z\\-]*|:[A-Z]+:))");
  bool inOptions = false, tag = false;
  for (std::string s; std::getline(in, s);) {
    if (s.rfind(".SH", 0) == 0) inOptions = s == ".SH OPTIONS";
    if (!inOptions) continue;
    if (tag) {
      for (std::sregex_iterator it(s.begin(), s.end(), name), end; it != end; ++it) {
        std::string n;
        for (size_t i = 0; i < it->str().size(); ++i) {
          if (it->str()[i] == '\\') continue;
          n += it->str()[i];
        }
        names.insert(n);
      }
    }
    tag = s == ".TP";
  }
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Join(const std::set<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

constexpr const char* kRule =
    "every option that q7 --help shows has its entry under OPTIONS in docs/q7.1, and the page "
    "names no option that q7 does not take: an option a change adds goes into q7.1 with it";

TEST(ManualPage, NamesExactlyTheOptionsOfHelp) {
  const ProgramRun help = RunQ7({"--help"});
  ASSERT_EQ(help.exitCode, 0);
  const std::set<std::string> fromHelp = HelpNames(help.out);
  ASSERT_TRUE(fromHelp.count("--headless") && fromHelp.count(":IDU:")) << "unreadable help:\n" << help.out;
  const std::string page = ReadFile(kPage);
  ASSERT_FALSE(page.empty()) << kPage << " is missing";
  const std::set<std::string> onPage = PageNames(page);

  std::set<std::string> missing, extra;
  for (const auto& n : fromHelp)
    if (!onPage.count(n)) missing.insert(n);
  for (const auto& n : onPage)
    if (!fromHelp.count(n)) extra.insert(n);
  EXPECT_TRUE(missing.empty()) << "in q7 --help but not on the manual page: " << Join(missing) << "\n"
                               << kRule;
  EXPECT_TRUE(extra.empty()) << "on the manual page but not in q7 --help: " << Join(extra) << "\n" << kRule;
}

// The page's readers parse it with groff's man macros; any warning is a mistake in the page.
TEST(ManualPage, RendersWithoutWarnings) {
  const std::string cmd = "groff -man -ww -z " + ShellQuote(kPage) + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status)) << cmd;
  ASSERT_NE(WEXITSTATUS(status), 127) << "groff is missing (Debian package groff-base)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_EQ(out, "") << "groff's warnings on docs/q7.1";
}

}  // namespace
