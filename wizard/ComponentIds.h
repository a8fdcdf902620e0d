// Control ids of the wizard's components, by component name. Ids repeat
// across forms (every page has an IPhoneButton1); look a control up below
// its form's window. The tests use the same table.
#pragma once

namespace wizard::ids {

enum : int {
  IPhoneButton1 = 101,
  IPhoneButton2 = 102,
  IPhoneButton3 = 103,
  sPanel1 = 111,
  sPanel2 = 112,
  AdvSmoothStepControl = 120,
  Image1 = 131,
  Image2 = 132,
  Image3 = 133,
  Label2 = 140,
  sLabelFX1 = 141,
  spLanguageComboBox = 142,
  sEdit1 = 143,
  Text3 = 153,
  Text6 = 156,
  Text7 = 157,
  Text8 = 158,
  rve = 160,
  GroupBox1 = 170,
  spDirectoryEdit = 171,
  Button1 = 172,
  DirectoryLabel = 173,
  CheckBox1 = 181,
  CheckBox2 = 182,
  CheckBox3 = 183,
  CheckBox4 = 184,
  CheckBox5 = 185,
  TEImage1 = 190,
  InstallWelcomeFormContainer = 191,
  LicenseFormContainer = 192,
  FolderFormContainer = 193,
  ProgressFormContainer = 194,
  AdvWiiProgressBar1 = 200,
  ProgressBar1 = 201,
  Edit4 = 202,
  FailureText = 203,
};

}  // namespace wizard::ids
