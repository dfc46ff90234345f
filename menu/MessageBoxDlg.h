// The two message boxes of the popup manager. Neither has buttons: a key release closes
// the box once its key guard is clear, so that the release of the key that caused the
// message does not close it at once; nor does the release of a key that was down when
// the box appeared, however long ago it went down (the key that started a long save). CMessageBoxDlg (149) adds a hint line by language
// and, once on request, a picture; CMessageBoxDlg1 (210) is plain text and stays open on
// keys in the menus that end the message with their soft keys.
//
// Threads: GUI thread only (the message helpers, the guard timers and the message
// pre-translation all run there).
#pragma once
#include <atomic>
#include <bitset>
#include <cstdint>
#include <string>

#include "platform/Dialog.h"

// 1: a key release is passed on without closing the box; 0: the next one closes it.
extern std::atomic<int32_t> g_bMsgBoxKeyGuard;
extern std::atomic<int32_t> g_bMsgBox1KeyGuard;

// The scope view's guard timers of the two boxes.
constexpr UINT TIMER_MSGBOX_GUARD = 3;
constexpr UINT TIMER_MSGBOX2_GUARD = 7;
// The QR-code picture of the system information message (120 x 120).
constexpr UINT IDB_QRCODE = 263;

// The keys that were down when a box appeared: their releases belong to what caused the
// message, never to the box.
class CHeldKeys {
 public:
  void Note();
  // True, and the key forgotten, for the release of a noted key; a fresh key-down (not a
  // repeat) forgets its key too.
  bool TakeRelease(const platform::MSG& msg);

 private:
  std::bitset<256> m_keys;
};

class CMessageBoxDlg : public platform::CDialog {
 public:
  static constexpr UINT IDD = 149;
  static constexpr int IDC_TEXT = 1006;
  static constexpr int IDC_HINT = 1051;
  static constexpr int IDC_PICTURE = 1052;

  explicit CMessageBoxDlg(platform::CWnd* parent = nullptr);
  // The text (null: empty), the guard set, the picture once on request, the hint of
  // the language; the guard clears after 100 ms.
  void ShowMessage(const char* text);
  // As ShowMessage; the guard clears after 2000 ms, or never by itself when flag is 0.
  void ShowMessageTimed(const char* text, int flag);
  void EnableKeyClose() { g_bMsgBoxKeyGuard = 0; }
  BOOL PreTranslateMessage(platform::MSG* msg) override;

  std::string m_strText;
  std::string m_strHint;
  platform::CStatic m_picture;

 protected:
  void DoDataExchange(platform::CDataExchange* dx) override;

 private:
  void Prepare(const std::string& text);
  CHeldKeys m_heldKeys;
};

class CMessageBoxDlg1 : public platform::CDialog {
 public:
  static constexpr UINT IDD = 210;
  static constexpr int IDC_TEXT = 1006;

  explicit CMessageBoxDlg1(platform::CWnd* parent = nullptr);
  void ShowMessage(const char* text);
  // As ShowMessage; the guard clears after 1000 ms, or never by itself when flag is 0.
  void ShowMessageTimed(const char* text, int flag);
  void EnableKeyClose() { g_bMsgBox1KeyGuard = 0; }
  BOOL PreTranslateMessage(platform::MSG* msg) override;

  std::string m_strText;

 protected:
  void DoDataExchange(platform::CDataExchange* dx) override;

 private:
  void Prepare(const std::string& text);
  CHeldKeys m_heldKeys;
};

// The hint line of a language setting (1206-1215); null for any other value.
const char* MessageBoxHint(int language);
