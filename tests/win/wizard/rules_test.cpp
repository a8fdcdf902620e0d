// The wizard's rules without windows: the refusal texts, the cancel
// question's storage and the folder values.
#include <windows.h>

#include <gtest/gtest.h>

#include "WizardRules.h"

namespace {

TEST(Rules, AdministratorRefusalTextIsExact) {
  // A carriage return without a line feed, then seven spaces.
  EXPECT_EQ(wizard::AdminRefusalText(L"TL PDF Viewer"),
            std::wstring(L"You must be an administrator of this PC\r       to install TL PDF Viewer !"));
}

// The cases pin exact matching: only the six systems before Windows XP are refused, while an empty
// name, a lower-case "windows 2000" or a trailing space are not.
TEST(Rules, UnsupportedSystems) {
  struct Case {
    const wchar_t* name;
    bool refused;
  } cases[] = {{L"Windows 95", true},     {L"Windows 98", true},    {L"Windows Me", true},
               {L"Windows NT 3.51", true}, {L"Windows NT 4.0", true}, {L"Windows 2000", true},
               {L"Windows XP", false},    {L"Windows Vista", false}, {L"Windows 7", false},
               {L"Windows 8", false},     {L"Windows 8.1", false},  {L"", false},
               {L"windows 2000", false},  {L"Windows 2000 ", false}};
  for (const Case& c : cases) EXPECT_EQ(wizard::IsUnsupportedOS(c.name), c.refused) << c.name;
}

TEST(Rules, CancelQuestionKeepsEveryLetterAndCutsAt255Characters) {
  // Whatever the ANSI code page (the tests run under 1252 and 1251 both).
  for (const std::wstring question :
       {std::wstring(L"Are you sure you want to quit TL PDF Viewer Setup ?"),
        std::wstring(L"Вы уверены, что хотите отменить установку TL PDF Viewer ?")}) {
    // Each question, the Cyrillic one included, must come back unchanged whichever ANSI code page
    // the run uses.
    EXPECT_EQ(wizard::ShortText(question), question);
  }
  // Longer text is cut to its first 255 characters, so 300 come back as 255; an empty text stays
  // empty.
  EXPECT_EQ(wizard::ShortText(std::wstring(300, L'ж')), std::wstring(255, L'ж'));
  EXPECT_EQ(wizard::ShortText(L""), L"");
}

TEST(Rules, FolderValues) {
  // The defaults put a "Telvoria\" level under the given program folder as the base, then the
  // product name under that base as the installation folder.
  wizard::FolderValues d = wizard::DefaultFolders(L"C:\\Program Files\\", L"Telvoria PDF Viewer");
  EXPECT_EQ(d.installation, L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\");
  EXPECT_EQ(d.base, L"C:\\Program Files\\Telvoria\\");
  struct Case {
    const wchar_t *chosen, *installation, *base;
  } cases[] = {
      {L"D:\\", L"D:\\Telvoria PDF Viewer\\", L"D:\\"},
      {L"D:\\Apps", L"D:\\Apps\\Telvoria PDF Viewer\\", L"D:\\Apps\\"},
      {L"C:\\Program Files (x86)", L"C:\\Program Files (x86)\\Telvoria PDF Viewer\\",
       L"C:\\Program Files (x86)\\"},
  };
  // A chosen folder gets no "Telvoria" level: the base is the choice with one trailing backslash
  // ("D:\" stays, "D:\Apps" gains one), and the installation is that base plus the product name
  // and a backslash.
  for (const Case& c : cases) {
    wizard::FolderValues v = wizard::ChosenFolders(c.chosen, L"Telvoria PDF Viewer");
    EXPECT_EQ(v.installation, c.installation) << c.chosen;
    EXPECT_EQ(v.base, c.base) << c.chosen;
  }
}

}  // namespace
