// The scope view's message boxes (the popup manager's boxes 149 and 210, shown by text or
// by language string id) and its info texts.
#include "display/HardwareOverlay.h"
#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/MessageBoxDlg.h"
#include "menu/PopupManager.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace platform;

namespace {
// A language text is loaded into a buffer of this many characters.
constexpr size_t kTextBufferSize = 1024;
}  // namespace

std::string CScopeView::LoadText(UINT id) {
  std::string text;
  GetMenuManager().LoadStringFormat(text, static_cast<int>(id));
  // The text buffer holds 1024 wide characters with the terminator; a longer text is cut.
  std::u16string wide = Utf8ToUtf16(text);
  // The limit counts UTF-16 units, not UTF-8 bytes, hence the conversion. A text of 1023 units is
  // returned as loaded; one of 1024 leaves no room for the terminator and is cut to 1023.
  if (wide.size() < kTextBufferSize) return text;
  wide.resize(kTextBufferSize - 1);
  return Utf16ToUtf8(wide);
}

// The message calls all end here. A negative timed value means the plain box; 0 and above go to
// ShowMessageTimed as its flag, so a flag of 0 is not the same as the plain box.
void CScopeView::ShowBox(bool second, const std::string& text, const std::string& caption, int timed) {
  {
    // The lock covers only the two strings and is released before the popup work, so code run for
    // the box can call LastMessage without blocking on this mutex.
    std::lock_guard lock(m_infoMutex);
    m_strLastMessage = text;
    m_strLastCaption = caption;
  }
  // The popups change on the GUI thread; a message from another thread is queued there.
  RunOnGuiThread([second, text, caption, timed] {
    // Text and caption were captured by copy, because the caller's strings may be gone when a
    // queued box is finally shown.
    CPopupManager& popups = GetPopupManager();
    if (second) {
      // Only the second box closes the open popup first; the other one is shown without that step.
      popups.Close();
      popups.Show(IDD_MESSAGEBOX1);
      if (timed < 0)
        popups.m_pMessageBox1->ShowMessage(text.c_str());
      else
        popups.m_pMessageBox1->ShowMessageTimed(text.c_str(), timed);
      popups.m_pMessageBox1->SetWindowText(caption);
    } else {
      popups.Show(IDD_MESSAGEBOX);
      if (timed < 0)
        popups.m_pMessageBox->ShowMessage(text.c_str());
      else
        popups.m_pMessageBox->ShowMessageTimed(text.c_str(), timed);
      popups.m_pMessageBox->SetWindowText(caption);
    }
  });
}

int CScopeView::ShowMessageText(const std::string& text, const std::string& caption) {
  ShowBox(false, text, caption, -1);
  return 0;
}

void CScopeView::ShowMessageCaptionId(const std::string& text, UINT captionId) {
  ShowBox(false, text, LoadText(captionId), -1);
}

void CScopeView::ShowMessage(UINT textId, UINT captionId) {
  // Counts the request, not the display: the number rises even while the box still waits for the
  // GUI thread. The calls that take a ready text or a mode leave it alone.
  ++m_nMessagesShown;
  m_nLastMessageId = static_cast<int32_t>(textId);
  ShowBox(false, LoadText(textId), LoadText(captionId), -1);
}

void CScopeView::ShowMessageTimed(UINT textId, UINT captionId, int flag) {
  ++m_nMessagesShown;
  m_nLastMessageId = static_cast<int32_t>(textId);
  m_nLastTimedFlag = flag;
  ShowBox(false, LoadText(textId), LoadText(captionId), flag);
}

void CScopeView::ShowMessage2(UINT textId, UINT captionId) {
  m_nLastMessage2Text = static_cast<int32_t>(textId);
  m_nLastMessage2Caption = static_cast<int32_t>(captionId);
  // The second box has its own counter and ids, so its messages do not disturb those of the first.
  ++m_nMessage2Shown;
  ShowBox(true, LoadText(textId), LoadText(captionId), -1);
}

void CScopeView::ShowMessage2Timed(UINT textId, UINT captionId, int flag) {
  m_nLastMessage2Text = static_cast<int32_t>(textId);
  m_nLastMessage2Caption = static_cast<int32_t>(captionId);
  ++m_nMessage2Shown;
  ShowBox(true, LoadText(textId), LoadText(captionId), flag);
}

void CScopeView::ShowMessageInMode(int mode, const std::string& text, const std::string& caption) {
  // In another mode the call is dropped completely, and LastMessage keeps the previous text.
  if (GetSettingArchive().m_nDisplayMode != mode) return;
  ShowBox(false, text, caption, -1);
}

void CScopeView::ShowMessageIdInMode(int mode, UINT textId, UINT captionId) {
  if (GetSettingArchive().m_nDisplayMode != mode) return;
  ShowBox(false, LoadText(textId), LoadText(captionId), -1);
}

void CScopeView::ClearMessageBoxFlag() { GetPopupManager().m_pMessageBox->EnableKeyClose(); }

void CScopeView::ClearMessageBox2Flag() { GetPopupManager().m_pMessageBox1->EnableKeyClose(); }

void CScopeView::ShowCalibrationComplete() {
  ShowMessageIdInMode(1, 3302, 3205);
  CSettingArchive& s = GetSettingArchive();
  // Runs in every display mode, although the box above appears only in mode 1.
  s.SetMathMode(s.m_nSavedMathMode);
}

std::string CScopeView::LastMessage() const {
  // Both strings are read under one lock, so a text is not paired with the caption of another
  // message.
  std::lock_guard lock(m_infoMutex);
  return m_strLastMessage + " / " + m_strLastCaption;
}

// ---- Info texts

void CScopeView::SetInfoField(std::string* fields, int count, const std::string* texts, const CRect& rect,
                              std::atomic<int32_t>& shown, int32_t shownValue) {
  {
    std::lock_guard lock(m_infoMutex);
    // A null texts pointer empties the fields; otherwise it must point to at least count strings.
    for (int i = 0; i < count; ++i) fields[i] = texts ? texts[i] : std::string();
  }
  InvalidateRect(&rect, FALSE);
  // Set after the text is stored, so whoever sees the new flag finds the matching text already in
  // place.
  shown = shownValue;
}

void CScopeView::SetInfoText(const std::string& text) {
  SetInfoField(&m_strInfoText, 1, &text, m_rcInfoText, GetHardware().m_Overlay.m_bInfoTextShown, 1);
}

void CScopeView::SetInfoText2(const std::string& text) {
  SetInfoField(&m_strInfoText2, 1, &text, m_rcInfoText2, GetHardware().m_Overlay.m_bInfoText2Shown, 1);
}

void CScopeView::SetInfoTextLines(const std::string& line1, const std::string& line2, const std::string& line3) {
  // Gathers the three separate strings into the contiguous array that SetInfoField indexes.
  const std::string lines[3] = {line1, line2, line3};
  SetInfoField(m_strInfoLine, 3, lines, m_rcInfoLines, GetHardware().m_Overlay.m_bInfoLinesShown, 1);
}

void CScopeView::ClearInfoText() {
  // The null pointer empties the text and the area is still invalidated, so the old text gets
  // painted over.
  SetInfoField(&m_strInfoText, 1, nullptr, m_rcInfoText, GetHardware().m_Overlay.m_bInfoTextShown, 0);
}

void CScopeView::ClearInfoText2() {
  SetInfoField(&m_strInfoText2, 1, nullptr, m_rcInfoText2, GetHardware().m_Overlay.m_bInfoText2Shown, 0);
}

void CScopeView::ClearInfoTextLines() {
  SetInfoField(m_strInfoLine, 3, nullptr, m_rcInfoLines, GetHardware().m_Overlay.m_bInfoLinesShown, 0);
}

std::string CScopeView::InfoText() const {
  // The copy is made while the lock is held, so the caller gets a string that later changes do not
  // touch.
  std::lock_guard lock(m_infoMutex);
  return m_strInfoText;
}

std::string CScopeView::InfoText2() const {
  std::lock_guard lock(m_infoMutex);
  return m_strInfoText2;
}

std::string CScopeView::InfoTextLines() const {
  std::lock_guard lock(m_infoMutex);
  // Without this test three empty lines would return two line breaks instead of an empty string.
  // If only the second line is set, both breaks stay and keep its position.
  if (m_strInfoLine[0].empty() && m_strInfoLine[1].empty() && m_strInfoLine[2].empty()) return {};
  return m_strInfoLine[0] + "\n" + m_strInfoLine[1] + "\n" + m_strInfoLine[2];
}
