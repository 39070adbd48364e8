// The name a save panel proposes for what a server suggests.
#include "app/filename.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(SafeFileName, Table) {
  struct Case {
    std::u16string suggested;
    std::string proposed;
  };
  const Case cases[] = {
      {u"report.txt", "report.txt"},
      {u"Отчёт за май.pdf", "Отчёт за май.pdf"},
      {u"../../x.zip", "x.zip"},
      {u"/", "download"},
      {u"", "download"},
      {u".", "download"},
      {u"..", "download"},
      {u"....", "download"},
      {u"   ", "download"},
      {u".hidden", "hidden"},
      {u". .profile", "profile"},
      {u"  name.txt  ", "name.txt"},
      // Text reordered by direction marks must not pass for another type of file.
      {u"\u202Etxt.exe", "_txt.exe"},
      {u"photo\u2066gpj.exe\u2069", "photo_gpj.exe_"},
      {u"a\u200Fb.txt", "a_b.txt"},
      {u"a\nb.txt", "a_b.txt"},
      {u"a\0b.txt"s, "a_b.txt"},
      {u"tab\there\u007F\u0085.txt", "tab_here__.txt"},
      {u"a:b\\c.txt", "a_b_c.txt"},
      {u"emoji \U0001F600.png", "emoji \xF0\x9F\x98\x80.png"},
      {u"half\xD800.txt", "half_.txt"},
  };
  for (auto& c : cases) {
    std::string got = safeFileName(c.suggested);
    EXPECT_EQ(got, c.proposed) << testing::PrintToString(got);
  }
}

TEST(SafeFileName, LongNamesKeepTheirExtension) {
  auto u16 = [](const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); };
  std::string name = safeFileName(u16(std::string(300, 'a') + ".tar.gz"));
  EXPECT_EQ(name.size(), 255u);
  EXPECT_TRUE(name.ends_with("a.gz")) << name;
  // Cut between characters, never inside one.
  std::u16string cyrillic(200, u'ж');
  name = safeFileName(cyrillic + u".txt");
  EXPECT_EQ(name.size(), 254u); // 125 two-byte letters and ".txt"
  EXPECT_TRUE(name.ends_with("ж.txt"));
  // An extension too long to keep goes with the rest.
  name = safeFileName(u"a." + u16(std::string(300, 'b')));
  EXPECT_EQ(name, "a." + std::string(253, 'b'));
  // Exactly 255 bytes stays as it is.
  std::string exact = std::string(251, 'c') + ".txt";
  EXPECT_EQ(safeFileName(u16(exact)), exact);
}

} // namespace
