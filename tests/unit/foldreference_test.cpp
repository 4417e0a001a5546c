// The case fold against an independent reference: the C library's own case
// mapping, for every character of each single-byte code page whose letters
// the fold claims. A letter left out of a range, or a range one off, shows
// here as a character of a real code page.
#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/CaseFold.h"
#include "transfer/devicelibrary.h"
#include "transfer/text.h"

namespace zm {
namespace {

// The characters of a code page, from the C library's converter.
std::vector<char32_t> charactersOf(const char* codePage) {
  std::vector<char32_t> characters;
  iconv_t converter = iconv_open("UTF-32LE", codePage);
  if (converter == reinterpret_cast<iconv_t>(-1)) return characters;
  for (int byte = 1; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    char32_t out = 0;
    char* inNext = &in;
    std::size_t inLeft = 1;
    char* outNext = reinterpret_cast<char*>(&out);
    std::size_t outLeft = sizeof out;
    if (iconv(converter, &inNext, &inLeft, &outNext, &outLeft) == static_cast<std::size_t>(-1)) {
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    characters.push_back(out);
  }
  iconv_close(converter);
  return characters;
}

class FoldAgainstTheCLibrary : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    reference = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    if (reference == nullptr) GTEST_SKIP() << "no C.UTF-8 locale for the reference";
  }
  void TearDown() override {
    if (reference != nullptr) freelocale(reference);
  }
  locale_t reference = nullptr;
};

TEST_P(FoldAgainstTheCLibrary, EveryCharacterFoldsToItsCapitalBothWays) {
  const std::vector<char32_t> characters = charactersOf(GetParam());
  ASSERT_GE(characters.size(), 200u) << "the C library cannot convert " << GetParam();
  for (const char32_t c : characters) {
    const auto upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), reference));
    const auto lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), reference));
    SCOPED_TRACE(testing::Message()
                 << GetParam() << " U+" << std::hex << std::uppercase << static_cast<unsigned>(c));
    EXPECT_EQ(static_cast<unsigned>(foldCase(static_cast<char16_t>(c))),
              static_cast<unsigned>(upper));
    // A capital's small letter folds back to it, where the pair is one
    // (the capital dotted I's small letter is the ASCII one).
    const auto back = static_cast<char32_t>(towupper_l(static_cast<wint_t>(lower), reference));
    if (back == c) {
      EXPECT_EQ(static_cast<unsigned>(foldCase(static_cast<char16_t>(lower))),
                static_cast<unsigned>(c));
    }
  }
}

// Module names that differ in one character's case alone are one module, in
// the comparison of names and in the libraries that hold a module; names
// whose characters the C library tells apart are two.
TEST_P(FoldAgainstTheCLibrary, NamesInEitherCaseAreOneModule) {
  const std::vector<char32_t> characters = charactersOf(GetParam());
  ASSERT_GE(characters.size(), 200u) << "the C library cannot convert " << GetParam();
  const auto name = [](char32_t c) { return u"m" + std::u16string(1, char16_t(c)) + u".conf"; };
  const auto upper = [this](char32_t c) {
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), reference));
  };
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const char32_t c = characters[i];
    const char32_t capital = upper(c);
    if (capital > 0xFFFF) continue;
    SCOPED_TRACE(testing::Message()
                 << GetParam() << " U+" << std::hex << std::uppercase << static_cast<unsigned>(c));
    EXPECT_TRUE(equalNoCase(name(c).c_str(), name(capital).c_str()));
    EXPECT_TRUE(equalNoCase(name(capital).c_str(), name(c).c_str()));
    DeviceLibraries libraries;
    libraries.root.assign(u"\\new\\");
    libraries.origins.push_back({name(c), u"\\lib\\", {}, {}});
    EXPECT_EQ(libraries.holding(name(capital).c_str()), std::vector<std::u16string>{u"\\lib\\"});
    const char32_t other = characters[(i + 1) % characters.size()];
    if (upper(other) != capital) {
      EXPECT_FALSE(equalNoCase(name(c).c_str(), name(other).c_str())) << std::hex << other;
    }
  }
}

// The Latin, Greek and Cyrillic code pages of the desktops the tool meets.
INSTANTIATE_TEST_SUITE_P(CodePages, FoldAgainstTheCLibrary,
                         ::testing::Values("CP1250", "CP1251", "CP1252", "CP1253", "CP1254",
                                           "CP1257", "ISO-8859-1", "ISO-8859-2", "ISO-8859-5",
                                           "ISO-8859-7"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Every unit's key, against the fold: two units share a key exactly when
// they fold alike, and no unit's key begins another's, so that a name's key
// is its units' keys one after another and tells the name apart from every
// other. A key that lost a unit's bits would make two folders one.
TEST(FoldedKey, TellsNamesApartExactlyAsTheFoldDoes) {
  std::map<std::string, char16_t> foldOfKey;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    const char16_t unit = static_cast<char16_t>(c);
    const auto entered = foldOfKey.emplace(foldedKey(std::u16string(1, unit)), foldCase(unit));
    ASSERT_EQ(entered.first->second, foldCase(unit)) << "unit " << c;
  }
  std::set<char16_t> folds;
  for (const auto& [key, fold] : foldOfKey) ASSERT_TRUE(folds.insert(fold).second) << fold;
  for (auto it = foldOfKey.begin(); std::next(it) != foldOfKey.end(); ++it)
    ASSERT_NE(std::next(it)->first.compare(0, it->first.size(), it->first), 0)
        << "a key begins another, unit " << it->second;
  EXPECT_EQ(foldedKey(u"Shelf\\\u00e9t\u00c9"), foldedKey(u"SHELF\\\u00c9T\u00e9"));
  EXPECT_EQ(foldedKey(u"a\\b").find('\\'), 1u);
}

}  // namespace
}  // namespace zm
