// Dialogs: templates by id, modeless dialogs built from them, the static and radio
// button controls they hold, and the data exchange between a dialog's members and its
// controls.
//
// A template gives the caption, the font and the controls in dialog units (a quarter
// of the font's average character width across, an eighth of its height down). A
// dialog made from it is a top-level window with a caption bar; its controls are child
// windows in template order. Templates without WS_VISIBLE make hidden dialogs.
//
// Threads: templates are registered and looked up under a lock from any thread. A
// dialog and its controls are windows: create, show and change them on the GUI thread
// (window calls from other threads are handed to it by the window system).
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace platform {

// Control styles with their standard values.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_BITMAP = 0x000E;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

// One control of a template: class "STATIC" or "BUTTON", its id, text and style, and
// its place in dialog units. A picture static (SS_BITMAP) shows the bitmap resource
// `image` at its own size.
struct ControlTemplate {
  std::string className;
  int id = 0;
  std::string text;
  DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  UINT image = 0;
};

struct DialogTemplate {
  UINT id = 0;
  std::string caption;
  std::string fontFace;
  int pointSize = 8;
  int cx = 0, cy = 0;  // dialog units
  DWORD style = WS_POPUP;
  std::vector<ControlTemplate> controls;
};

// Registers (or replaces) the template of its id.
void RegisterDialogTemplate(const DialogTemplate& dialogTemplate);
std::optional<DialogTemplate> FindDialogTemplate(UINT id);
// The caption bar height of dialogs, in pixels.
constexpr int kDialogCaptionHeight = 18;

// A static text or picture: left-aligned (word-wrapped), centred, or a bitmap.
class CStatic : public CWnd {
 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

// A radio button (or a group box) with its check state.
class CButton : public CWnd {
 public:
  int GetCheck() const { return m_nCheck; }
  void SetCheck(int check);

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

 private:
  int m_nCheck = BST_UNCHECKED;
};

class CDialog;

// The direction and the dialog of one data exchange.
class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;  // TRUE: controls to members
  bool m_bBinding = false;  // the pass before the controls exist: DDX_Control only
};

// A text member and the text of control id.
void DDX_Text(CDataExchange* dx, int id, std::string& value);
// An index member and the radio group that starts at control firstId (the buttons up to
// the next group start): the index of the checked button, -1 when none is.
void DDX_Radio(CDataExchange* dx, int firstId, int& value);
// Makes a member object the window of control id.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
  ~CDialog() override;

  using CWnd::Create;
  // Creates the modeless dialog of a registered template with its controls, then runs
  // OnInitDialog. FALSE when the template is unknown.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  // TRUE: controls to members; FALSE: members to controls.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual BOOL OnInitDialog();
  // The base takes no message.
  BOOL PreTranslateMessage(MSG* msg) override { return FALSE; }

  // The dialog's font (the template's), used by its controls.
  CFont* GetFont() { return &m_font; }
  // The controls in template order.
  const std::vector<CWnd*>& Controls() const { return m_controls; }
  // Pixels of a rectangle in dialog units.
  CRect MapDialogRect(int x, int y, int cx, int cy) const;

  UINT m_nIDTemplate;

 protected:
  virtual void DoDataExchange(CDataExchange* dx) {}
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnShowWindow(BOOL show, UINT status) override;

 private:
  friend void DDX_Control(CDataExchange*, int, CWnd&);
  CWnd* m_pParentWnd;
  CFont m_font;
  int m_nBaseX = 6, m_nBaseY = 13;  // the font's average width and height in pixels
  std::map<int, CWnd*> m_bound;     // members bound by DDX_Control
  std::vector<std::unique_ptr<CWnd>> m_owned;
  std::vector<CWnd*> m_controls;
  HWND m_previousFocus = nullptr;
};

}  // namespace platform
