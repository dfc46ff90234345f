// The first message box of the popup manager (popup 149).
#pragma once
#include <mutex>
#include <string>

// placeholder: the dialog comes with the menu system; here it only keeps the text it
// was asked to show.
class CMessageBoxDlg {
 public:
  // placeholder: puts the text into the box.
  void ShowMessage(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_strText = text;
  }
  std::string Text() const {
    std::lock_guard lock(m_mutex);
    return m_strText;
  }

 private:
  mutable std::mutex m_mutex;
  std::string m_strText;
};
