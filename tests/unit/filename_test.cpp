// The name a save panel proposes for what a server suggests.
#include "app/filename.h"

#include <gtest/gtest.h>

namespace filename_test {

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
      // Each end of each control range, and the first character past it.
      {u"a\u0001\u001F\u0020b", "a__ b"},
      {u"a\u007E\u007F\u009F\u00A0b", "a~__\u00A0b"},
      // Format characters (Cf) hide in a name, wherever they stand: zero width space, joiners,
      // word joiner and invisible operators, BOM, soft hyphen, the Mongolian vowel separator.
      {u"report\u200B.pdf", "report_.pdf"},
      {u"a\u200C\u200Db\u2060\u2064.txt", "a__b__.txt"},
      {u"\uFEFFreport.pdf\u00AD", "_report.pdf_"},
      {u"a\u180Eb", "a_b"},
      {u"a\u206A\u206Fb", "a__b"},
      // Prepended number signs and other Cf of the scripts that have them.
      {u"\u0600\u0605\u06DD\u070F\u0890\u0891\u08E2.txt", "_______.txt"},
      {u"\U000110BD\U000110CD\U00013430\U0001343F\U0001BCA0\U0001BCA3\U0001D173\U0001D17A.txt",
       "________.txt"},
      // Tag characters and interlinear annotation.
      {u"flag\U000E0001\U000E0020\U000E007F.png", "flag___.png"},
      {u"a\uFFF9b\uFFFAc\uFFFB.txt", "a_b_c_.txt"},
      // Noncharacters: the block of 32 and the last two of every plane.
      {u"a\uFDD0\uFDEF\uFFFE\uFFFF\U0001FFFE\U0010FFFF.txt", "a______.txt"},
      // Neighbours of those that are ordinary characters stay.
      {u"a\u2010\u0606\uFDCF\uFDF0\uFFFD\U0001D17B.txt",
       "a\u2010\u0606\uFDCF\uFDF0\uFFFD\U0001D17B.txt"},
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
  // An extension that leaves no room for a character of the stem would be all that remains, a
  // hidden file: the name's end goes instead.
  name = safeFileName(u"жжж." + u16(std::string(253, 'b')));
  EXPECT_EQ(name, "жжж." + std::string(248, 'b'));
  // Exactly 255 bytes stays as it is.
  std::string exact = std::string(251, 'c') + ".txt";
  EXPECT_EQ(safeFileName(u16(exact)), exact);
}

// 85 characters of three bytes: a name of 255 bytes, the most a file name holds.
std::string longestEuros() {
  std::string euros;
  for (int i = 0; i < 85; i++)
    euros += "\u20AC";
  return euros;
}

// The part a download fills is still a file name: ".part" counts within the 255 bytes, and a
// long name is cut between characters to make room for it.
TEST(PartName, Table) {
  struct Case {
    std::string name;
    int n;
    std::string part;
  };
  const std::string euros = longestEuros();
  const Case cases[] = {
      {"x.zip", 0, "x.zip.part"},
      {"x.zip", 2, "x.zip.2.part"},
      {std::string(250, 'a'), 0, std::string(250, 'a') + ".part"},
      {std::string(255, 'a'), 0, std::string(250, 'a') + ".part"},
      {std::string(255, 'a'), 12, std::string(247, 'a') + ".12.part"},
      {euros, 0, euros.substr(0, 249) + ".part"},
      {euros, 1, euros.substr(0, 246) + ".1.part"},
  };
  for (auto& c : cases) {
    std::string got = partName(c.name, c.n);
    EXPECT_EQ(got, c.part) << c.name.size() << " bytes, try " << c.n;
    EXPECT_LE(got.size(), 255u);
  }
}

// A second file of the same name is kept beside the first under Finder's numbered name, still a
// file name of at most 255 bytes, its extension kept where there is room.
TEST(NumberedName, Table) {
  struct Case {
    std::string name;
    int n;
    std::string numbered;
  };
  const std::string euros = longestEuros();
  const Case cases[] = {
      {"report.txt", 2, "report 2.txt"},
      {"отчёт.pdf", 3, "отчёт 3.pdf"},
      {"archive.tar.gz", 2, "archive.tar 2.gz"},
      {"README", 2, "README 2"},
      {".profile", 2, ".profile 2"},
      {"a.", 2, "a 2."},
      {std::string(255, 'a'), 2, std::string(253, 'a') + " 2"},
      {std::string(251, 'a') + ".txt", 10, std::string(248, 'a') + " 10.txt"},
      {euros, 2, euros.substr(0, 252) + " 2"},
      {"a." + std::string(253, 'b'), 2, ("a." + std::string(253, 'b')).substr(0, 253) + " 2"},
  };
  for (auto& c : cases) {
    std::string got = numberedName(c.name, c.n);
    EXPECT_EQ(got, c.numbered) << c.name.size() << " bytes, number " << c.n;
    EXPECT_LE(got.size(), 255u);
  }
}

} // namespace

} // namespace filename_test
