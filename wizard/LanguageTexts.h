// The wizard's texts in Russian and English, applied once by the language
// form's OK button.
#pragma once

namespace wizard {

// 0 applies the Russian texts, 1 the English ones; any other index none.
void ApplyLanguage(int language_index);
// Copies the welcome page's step-header texts onto the licence and folder
// pages.
void CopyHeaderTexts();

}  // namespace wizard
