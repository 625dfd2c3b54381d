#pragma once
// The configuration dialog: the two choices in two drop-down lists, stored on OK.
#include <memory>
#include <string>

#include "Controls.h"
#include "Forms.h"
#include "Registry.h"
#include "Settings.h"

class TConfigureForm : public TForm {
 public:
  TConfigureForm() : TForm("TConfigureForm") {}
  ~TConfigureForm() override;

  TPanel* Panel1 = nullptr;
  TPanel* Panel2 = nullptr;
  TPanel* Panel3 = nullptr;
  TBitBtn* btnOK = nullptr;
  TLabel* lblName1 = nullptr;
  TLabel* lblSPeed = nullptr;
  TComboBox* cbSpeed = nullptr;
  TComboBox* cbSize = nullptr;
  TLabel* lblSize = nullptr;
  TLabel* lblName2 = nullptr;
  TLabel* lblUrl = nullptr;
  TLabel* lblName3 = nullptr;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void btnOkClick(TObject* Sender);
  void lblUrlClick(TObject* Sender);

  // Where the settings are loaded from and saved to; null is the system's
  // registry (tests put a store of their own here).
  static tessellon::TRegistryBackend* SettingsRegistry;
  // The DPI the dialog is scaled to; 0 is the screen's (tests set one of their own).
  static int ScreenDpi;

  // After the description is read, before the windows exist: the build-time
  // texts, the whole dialog scaled from 96 DPI to the screen's, and its place
  // inside the work area of its monitor.
  void Loaded() override;

 protected:
  const TPublishedTable& Published() const override;
  // Keeps the keyboard focus on a control across deactivation, the first in
  // tab order when the dialog first becomes active.
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // ShellExecuteW with the application window as owner and the default verb;
  // its result, or 0 after any error.
  int OpenWithShell(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                    int showCommand) noexcept;

  std::unique_ptr<tessellon::TSettings> FSettings;
  int FDpi = 96;
  HWND FFocus = nullptr;
};

extern TConfigureForm* ConfigureForm;
