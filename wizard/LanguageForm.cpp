/*
 * Creates the first form the user sees. It copies the product identity into fields the pages read,
 * fills the two shared image lists, and builds the language list with its hidden focus edit. It
 * then refuses to go on under an unsupported system or without administrator rights. While the
 * edit has the focus, PreTranslateMessage hands the list's keys to the combo box; OK applies the
 * chosen language to every page, copies the header texts and opens LogoForm modally.
 */
#include "LanguageForm.h"

#include "AdminCheck.h"
#include "SetupExitCodes.h"
#include "Application.h"
#include "ComponentIds.h"
#include "Dialogs.h"
#include "Identity.h"
#include "LanguageTexts.h"
#include "LogoForm.h"
#include "SystemHelpers.h"
#include "WizardRules.h"

namespace wizard {

TLanguageForm* LanguageForm = nullptr;

TLanguageForm::TLanguageForm()
    : ui::Form(L"TLanguageForm", L"Install Language",
               ui::FormStyle{WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, 0, 403,
                             197, true, ui::skin::kBar}) {}

void TLanguageForm::FormCreate() {
  ui::Application::Instance().SetTitle(L"Setup");

  ProgramName = identity::kProgramName;
  ProgramNamewithTL = identity::kProgramNameWithTL;
  ProgramExeName = identity::kProgramExeName;
  FolderIcon = identity::kFolderIcon;
  ProgramVersion = identity::kProgramVersion;
  FolderIconIndex = identity::kFolderIconIndex;

  // The order fixes the indices used elsewhere: the flags sit at 0 and 1, matching the combo
  // items, and the page glyphs start at 2; in the second list OK is 0, Cancel 1 and the folder 2.
  for (const wchar_t* name : {L"FLAG_RU", L"FLAG_EN", L"GLYPH_CANCEL", L"GLYPH_ACCEPT",
                              L"GLYPH_BACK", L"GLYPH_NEXT", L"GLYPH_DESCRIPTION", L"GLYPH_LAUNCH"}) {
    sAlphaImageList1.Add(name);
  }
  for (const wchar_t* name : {L"SMALL_OK", L"SMALL_CANCEL", L"SMALL_FOLDER"}) {
    sAlphaImageList2.Add(name);
  }

  HWND form = Handle();
  Label2 = std::make_unique<ui::ShadowLabel>(form, ids::Label2, ui::Bounds{8, 8, 120, 16}, L"");
  Label2->Hide();

  sPanel1 = std::make_unique<ui::Panel>(form, ids::sPanel1, ui::Bounds{0, 0, 403, 145});
  HWND panel = sPanel1->Handle();
  Image1 = std::make_unique<ui::Picture>(panel, ids::Image1, ui::Bounds{18, 24, 55, 55},
                                         L"WELCOME_1", ui::skin::kPanel);
  sLabelFX1 = std::make_unique<ui::ShadowLabel>(panel, ids::sLabelFX1, ui::Bounds{92, 24, 290, 20},
                                                L"Please select the language:");
  // The combo box first: the focus edit lies under it in the Z order.
  spLanguageComboBox = std::make_unique<ui::ImageComboBox>(
      panel, ids::spLanguageComboBox, ui::Bounds{92, 54, 290, 32}, 24, 180, &sAlphaImageList1);
  // Item 0 is Russian and item 1 English, the same indices ApplyLanguage accepts; English is
  // preselected.
  spLanguageComboBox->AddItem(L"Русский", 0);
  spLanguageComboBox->AddItem(L"English (USA)", 1);
  spLanguageComboBox->SetItemIndex(1);
  sEdit1 = std::make_unique<ui::Edit>(panel, ids::sEdit1, ui::Bounds{96, 58, 25, 21}, false);
  // The edit's bounds lie wholly inside the combo box's, so at the bottom of the Z order it is
  // never seen.
  SetWindowPos(sEdit1->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The edit is hidden under the box: while it has the focus, the box's
  // field shows the focus mark.
  spLanguageComboBox->SetFocusCompanion(sEdit1->Handle());
  sEdit1->StandFor(spLanguageComboBox.get(), sLabelFX1->Text());
  spLanguageComboBox->SetAccessibleName(sLabelFX1->Text());
  // Redrawing the box on each focus change of the edit shows or removes its focus mark.
  sEdit1->OnFocusChange = [this] { spLanguageComboBox->Invalidate(); };

  IPhoneButton2 = std::make_unique<ui::ImageButton>(form, ids::IPhoneButton2,
                                                    ui::Bounds{193, 156, 96, 30}, L"OK",
                                                    &sAlphaImageList2, 0, false);
  IPhoneButton1 = std::make_unique<ui::ImageButton>(form, ids::IPhoneButton1,
                                                    ui::Bounds{297, 156, 96, 30}, L"Cancel",
                                                    &sAlphaImageList2, 1, false);
  IPhoneButton2->OnClick = [this] { IPhoneButton2Click(); };
  IPhoneButton1->OnClick = [this] { IPhoneButton1Click(); };

  Label2->SetText(app::GetOSName());

  // The folder page later compares this same text with "Windows XP".
  const bool unsupported = IsUnsupportedOS(Label2->Text());
  if (unsupported) {
    ui::ErrorBox(nullptr, L"This operating system is not supported");
    install::SetOutcome(install::kSetupOldWindows);
    ui::Application::Instance().Terminate();
  }
  // No return follows the OS refusal, so this check runs after it as well and may show a second
  // box.
  if (!app::IsAdministrator()) {
    ui::ErrorBox(nullptr, AdminRefusalText(ProgramNamewithTL));
    // The first refusal names the exit code.
    if (!unsupported) install::SetOutcome(install::kSetupNotAdministrator);
    ui::Application::Instance().Terminate();
  }
}

// The focus starts in the hidden edit, so the combo box shows the focus mark without holding the
// focus.
void TLanguageForm::FormShow() { sEdit1->SetFocus(); }

bool TLanguageForm::PreTranslateMessage(MSG& msg) {
  HWND combo = spLanguageComboBox->Handle();
  // Only key-downs aimed at the hidden edit are rerouted; a key pressed with Alt arrives as
  // WM_SYSKEYDOWN, which is how alt is told.
  if (msg.hwnd == sEdit1->Handle() && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)) {
    const bool alt = msg.message == WM_SYSKEYDOWN;
    // Example: Alt+Down gives open and plain Down gives step, while Alt+Home gives neither and
    // falls through to the base class.
    const bool open = msg.wParam == VK_F4 || (alt && (msg.wParam == VK_DOWN || msg.wParam == VK_UP));
    const bool step = !alt && (msg.wParam == VK_DOWN || msg.wParam == VK_UP ||
                               msg.wParam == VK_HOME || msg.wParam == VK_END);
    if (open || step) {
      // The user sees the language list, not the edit: its keys go to the
      // list, which takes the focus (Alt+Down and F4 open it).
      RevealFocusCues();
      SetFocus(combo);
      if (open) {
        SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
      } else {
        // The key goes on with its original lParam, as if it had been typed in the box.
        SendMessageW(combo, WM_KEYDOWN, msg.wParam, msg.lParam);
      }
      // Returning true swallows the message, so the edit never sees the key.
      return true;
    }
  }
  return ui::Form::PreTranslateMessage(msg);
}

void TLanguageForm::IPhoneButton1Click() { Close(); }

void TLanguageForm::IPhoneButton2Click() {
  int language = spLanguageComboBox->ItemIndex();
  // ApplyLanguage comes first because CopyHeaderTexts copies the welcome header texts it has just
  // set.
  ApplyLanguage(language);
  CopyHeaderTexts();
  // The form is moved far above the screen while LogoForm runs modally; Hide follows only once
  // ShowModal returns.
  SetTop(-5000);
  LogoForm->ShowModal();
  Hide();
}

}  // namespace wizard
