/*
 * Checks language texts from the bottom up: reading a text's placeholders, formatting with typed
 * arguments, the built-in German table, and then LoadStringFormat, which brings these together.
 * The last group runs against two libraries loaded anew for each test, one with the German texts
 * and one whose texts deviate from them. Its tests separate three outcomes: the library's text
 * formatted, the German text formatted in its place, or a text returned unformatted.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LanguageFixture.h"
#include "lang/LanguageText.h"
#include "lang/ReferenceTable.h"
#include "platform/Debug.h"
#include "platform/Resources.h"
#include "platform/Text.h"

using namespace platform;
using lang::FormatArg;

namespace {

TEST(PlaceholderTypesTest, AllowsPlainConversionsOnly) {
  // Each expected value lists the argument types in order, separated by spaces. Flags, width and
  // precision drop out, length modifiers stay, and equivalent conversions share a letter: %X
  // counts as x and %i as d. An empty list means a valid format that takes no arguments, whereas
  // nullopt means the text must not be used as a format.
  static const std::pair<const char*, std::optional<std::string>> kCases[] = {
      {"Kanal%d, Wert : 0x%X", "d x"},
      {"%s %-5s %08.3f %+d %#o %c %u %i", "s s f d o c u d"},
      {"%ld %lld %hu %hhx", "ld lld hu hhx"},
      {"100%% voll", ""},
      {"keine", ""},
      {"60%", std::nullopt},         // a lone '%' at the end
      {"62.50% Punkt", std::nullopt},  // '%' before a space starts no conversion
      {"%n", std::nullopt},
      {"%d%n", std::nullopt},
      {"%*d", std::nullopt},
      {"%.*f", std::nullopt},
      {"%1$d", std::nullopt},
      {"%100d", std::nullopt},
      {"%.100f", std::nullopt},
      {"%p", std::nullopt},
      {"%ls", std::nullopt},
      {"%Lf", std::nullopt},
      {"%lf", std::nullopt},
      {"%lc", std::nullopt},
      {"%lll", std::nullopt},
  };
  for (const auto& [text, types] : kCases) EXPECT_EQ(lang::PlaceholderTypes(text), types) << text;
}

TEST(FormatCheckedTest, FormatsLikePrintfWithMatchingArguments) {
  const FormatArg args[] = {2, 0x1Au, 0xBEEFu};
  EXPECT_EQ(lang::FormatChecked("Kanal%d : 0x%X, 0x%04x", args), "Kanal2 : 0x1A, 0xbeef");
  const FormatArg mixed[] = {std::string("V1.2"), 23, 1.5, -7LL, 'A'};
  EXPECT_EQ(lang::FormatChecked("SW %s %3d C %.2f %lld %c 50%%", mixed), "SW V1.2  23 C 1.50 -7 A 50%");
  // A signed int is accepted for an unsigned conversion and shows its 32-bit pattern, so -1
  // becomes eight F digits.
  const FormatArg negative[] = {-1};
  EXPECT_EQ(lang::FormatChecked("0x%X", negative), "0xFFFFFFFF");
  // Even without arguments the text goes through formatting: %% shrinks to one percent sign and
  // the d after it is plain text.
  EXPECT_EQ(lang::FormatChecked("%%d 100%%", {}), "%d 100%");
}

TEST(FormatCheckedTest, RefusesArgumentsThatDoNotFit) {
  const FormatArg one[] = {1};
  const FormatArg text[] = {"x"};
  EXPECT_EQ(lang::FormatChecked("%d %d", one), std::nullopt);  // too few
  EXPECT_EQ(lang::FormatChecked("none", one), std::nullopt);   // too many
  EXPECT_EQ(lang::FormatChecked("%s", one), std::nullopt);     // an integer for a text
  EXPECT_EQ(lang::FormatChecked("%d", text), std::nullopt);    // a text for an integer
  // The argument count matches here, so it is the conversion itself that is refused; printf would
  // write through that argument.
  EXPECT_EQ(lang::FormatChecked("%n", one), std::nullopt);
  EXPECT_EQ(lang::FormatChecked("60%", {}), std::nullopt);
}

TEST(ReferenceTableTest, HoldsTheGermanTexts) {
  EXPECT_EQ(lang::ReferenceText(1205), "Sprache");
  EXPECT_EQ(lang::ReferenceText(3322), "Nullabgleich für Kanal%d abgeschlossen, Nullwert : 0x%X");
  EXPECT_EQ(lang::ReferenceText(1378), "");
}

class LoadStringFormatTest : public LanguageRootTest {
 protected:
  void SetUp() override {
    LanguageRootTest::SetUp();
    m_german = LoadLibrary(DevicePath("German"));
    m_tampered = LoadLibrary(DevicePath("Tampered"));
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs with a null
    // library.
    ASSERT_NE(m_german, nullptr) << LastLibraryError();
    ASSERT_NE(m_tampered, nullptr) << LastLibraryError();
  }
  void TearDown() override {
    FreeLibrary(m_german);
    FreeLibrary(m_tampered);
  }
  HMODULE m_german = nullptr;
  HMODULE m_tampered = nullptr;
};

TEST_F(LoadStringFormatTest, FormatsTheLibrarysText) {
  EXPECT_EQ(lang::LoadStringFormat(m_german, 3301, 1, 0x2Cu, 0x7Fu),
            "Verstärkungsabgleich für Kanal1 abgeschlossen, \nGrobverstärkungswert : 0x2C, Feinverstärkungswert : 0x7F");
  EXPECT_EQ(lang::LoadStringFormat(m_german, 3318, "1.0.3", "B2", "F7", "AB52330001", "5.0", 23),
            "Systeminformation\n\nSoftware : 1.0.3\nPCB : B2\nFPGA : F7\nSeriennummer: AB52330001\n"
            "Kernel-Version : 5.0\nKalibriertemperatur: 23 C\n");
  EXPECT_EQ(lang::LoadStringFormat(m_german, 1205), "Sprache");
  // Texts that are no formats are shown as they are.
  EXPECT_EQ(lang::LoadStringFormat(m_german, 2148), "60%");
}

TEST_F(LoadStringFormatTest, MissingTextsStayEmpty) {
  // Without a library the result is empty, although the arguments would fit the German text.
  EXPECT_EQ(lang::LoadStringFormat(nullptr, 3301, 1, 2, 3), "");
  EXPECT_EQ(lang::LoadStringFormat(m_german, 1378), "");
  // The reference table holds "Sprache" for 1205, yet it does not step in: German replaces a text
  // with differing placeholders, not one that is absent.
  EXPECT_EQ(lang::LoadStringFormat(m_tampered, 1205), "");
}

// A library text whose placeholders differ from the German contract is never used as
// a format: the German text takes its place.
TEST_F(LoadStringFormatTest, FallsBackToGermanWhenPlaceholdersDiffer) {
  DebugCapture capture;
  EXPECT_EQ(lang::LoadStringFormat(m_tampered, 3301, 2, 0x10u, 0x20u),
            "Verstärkungsabgleich für Kanal2 abgeschlossen, \nGrobverstärkungswert : 0x10, Feinverstärkungswert : 0x20");
  EXPECT_EQ(lang::LoadStringFormat(m_tampered, 3307, 1), "Verstärkungsabgleich für Kanal1 fehlgeschlagen.");
  EXPECT_EQ(lang::LoadStringFormat(m_tampered, 3318, "a", "b", "c", "d", "e", 20),
            "Systeminformation\n\nSoftware : a\nPCB : b\nFPGA : c\nSeriennummer: d\nKernel-Version : e\n"
            "Kalibriertemperatur: 20 C\n");
  // No arguments are passed, so this fits only because the German text has no placeholders.
  EXPECT_EQ(lang::LoadStringFormat(m_tampered, 1000), "Kanal 1");
  // The replacement leaves a log entry with the string's id and the library's path.
  EXPECT_TRUE(capture.Contains("String 3301 of \\NAND Flash\\Font\\Tampered.dll"));
  // Same placeholders with other flags or widths are the library's own wording.
  EXPECT_EQ(lang::LoadStringFormat(m_tampered, 3316, 1, 0xAu, 0xBu), "Kanal1: +3 0xA, -3 0xB");
  // Both texts reduce to the types d and x, so the library's zero-padded width of eight is kept
  // and 0xAB prints as 000000AB.
  EXPECT_EQ(lang::LoadStringFormat(m_tampered, 3322, 2, 0xABu),
            "Nullabgleich für Kanal2 abgeschlossen, Nullwert : 0x000000AB");
}

// Where the German text is no format, or the caller's arguments do not fit it, nothing
// is formatted at all.
TEST_F(LoadStringFormatTest, ShowsTheTextUnformattedWhenNothingFits) {
  // The German text "60%" gives no placeholder list to compare with, so the library's text comes
  // back literally and its %s never reach for arguments.
  EXPECT_EQ(lang::LoadStringFormat(m_tampered, 2148), "%s%s%s");
  DebugCapture capture;
  // One text is passed where an integer and two hexadecimal values are due; the placeholders stay
  // visible and the mismatch is logged.
  EXPECT_EQ(lang::LoadStringFormat(m_german, 3301, "not a number"),
            "Verstärkungsabgleich für Kanal%d abgeschlossen, \nGrobverstärkungswert : 0x%X, Feinverstärkungswert : 0x%X");
  EXPECT_TRUE(capture.Contains("Exception / .\\LanguageText("));
  EXPECT_TRUE(capture.Contains("LoadStringFormat"));
}

}  // namespace
