// Dialog data exchange and validation, with the class library's own prompts.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/mfc/app.h"
#include "platform/mfc/dialog.h"
#include "platform/user/hooks.h"

namespace {

// Strips only spaces and tabs; an all-blank string becomes empty, which both parsers reject.
std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Whole-text integer parse: optional sign and digits, surrounded by blanks only, in range.
bool ParseInteger(const std::string& text, long long minimum, long long maximum, long long* out) {
  std::string t = Trimmed(text);
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 10);
  // errno was cleared first, so only this call's ERANGE counts. All of the text must be consumed:
  // "  42 " gives 42, "4x" stops at 'x', "-" consumes nothing, and "-1" with minimum 0 is out of
  // range.
  if (errno || !end || *end || end == t.c_str() || v < minimum || v > maximum) return false;
  *out = v;
  return true;
}

bool ParseNumber(const std::string& text, double* out) {
  std::string t = Trimmed(text);
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // strtod also accepts "inf" and "nan", which isfinite turns away, and ERANGE refuses values too
  // large for a double.
  if (errno == ERANGE || !end || *end || end == t.c_str() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

std::string FormatNumber(double v, int digits) {
  char buffer[64];
  // %.*g keeps at most digits significant digits and drops trailing zeros: 2.5 gives "2.5", and
  // 1.0/3 with 15 gives "0.333333333333333".
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
  return buffer;
}

// "%1" and "%2" in a prompt replaced by the limits.
std::string Fill(std::string prompt, const std::string& a, const std::string& b) {
  // Only the first "%1" and the first "%2" are replaced.
  size_t p = prompt.find("%1");
  if (p != std::string::npos) prompt.replace(p, 2, a);
  p = prompt.find("%2");
  if (p != std::string::npos) prompt.replace(p, 2, b);
  return prompt;
}

// The range check runs on the long long result before the cast to T, so the cast cannot wrap. Fail
// throws, so on bad input value keeps its old contents; loading shows the value through
// std::to_string.
template <class T>
void ExchangeInteger(CDataExchange* dx, int id, T& value, long long minimum, long long maximum) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    long long v = 0;
    if (!ParseInteger(user::GetText(control), minimum, maximum, &v)) {
      AfxMessageBox("Please enter an integer.");
      dx->Fail();
    }
    value = static_cast<T>(v);
  } else {
    ::SetWindowText(control, std::to_string(value).c_str());
  }
}

void ExchangeDouble(CDataExchange* dx, int id, double& value, int digits) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    double v = 0;
    if (!ParseNumber(user::GetText(control), &v)) {
      AfxMessageBox("Please enter a number.");
      dx->Fail();
    }
    value = v;
  } else {
    ::SetWindowText(control, FormatNumber(value, digits).c_str());
  }
}

}  // namespace

// A missing control id throws. The id is recorded so that Fail and DDV_MaxChars act on the control
// exchanged last, and the edit flag is cleared so that only PrepareEditCtrl sets it.
HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  if (!control) AfxThrowNotSupportedException();  // the template has no such control
  m_idLastControl = id;
  m_bEditLastControl = FALSE;
  return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return control;
}

void CDataExchange::Fail() {
  // Focus moves only while saving, and only once a control was prepared; EM_SETSEL with 0 and -1
  // selects the whole text.
  if (m_bSaveAndValidate && m_idLastControl) {
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, m_idLastControl);
    if (control) {
      ::SetFocus(control);
      if (m_bEditLastControl) ::SendMessage(control, EM_SETSEL, 0, -1);
    }
  }
  AfxThrowUserException();
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // An already attached wrapper is skipped, so repeated UpdateData calls do not subclass the
  // control twice.
  if (control.m_hWnd) return;
  HWND hwnd = dx->PrepareCtrl(id);
  if (!control.SubclassWindow(hwnd)) AfxThrowNotSupportedException();
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = user::GetText(control).c_str();
  else
    ::SetWindowText(control, value.GetString());
}

// int and long both keep to the 32-bit signed range; UINT accepts 0 to UINT32_MAX, so "-1" is
// refused.
void DDX_Text(CDataExchange* dx, int id, int& value) { ExchangeInteger(dx, id, value, INT32_MIN, INT32_MAX); }
void DDX_Text(CDataExchange* dx, int id, long& value) { ExchangeInteger(dx, id, value, INT32_MIN, INT32_MAX); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { ExchangeInteger(dx, id, value, 0, UINT32_MAX); }
void DDX_Text(CDataExchange* dx, int id, double& value) { ExchangeDouble(dx, id, value, DBL_DIG); }
void DDX_Text(CDataExchange* dx, int id, float& value) {
  double v = value;
  ExchangeDouble(dx, id, v, FLT_DIG);
  if (dx->m_bSaveAndValidate) {
    // A value that is finite as a double can still overflow a float: "1e39" parses but exceeds
    // FLT_MAX, about 3.4e38, and is refused.
    if (std::fabs(v) > FLT_MAX) {
      AfxMessageBox("Please enter a number.");
      dx->Fail();
    }
    value = static_cast<float>(v);
  }
}

// Walks from firstId through the following siblings up to the next WS_GROUP window, numbering only
// the radio buttons, from 0. Saving yields the last checked index, or -1 when none is checked;
// loading checks the button at index value and clears the others. Three buttons with the second
// checked save as 1.
void DDX_Radio(CDataExchange* dx, int firstId, int& value) {
  HWND control = dx->PrepareCtrl(firstId);
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  // The first control is handled before the WS_GROUP test, which would otherwise stop at a first
  // button that opens its group.
  do {
    if (::SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
      if (dx->m_bSaveAndValidate) {
        if (::SendMessage(control, BM_GETCHECK, 0, 0)) value = index;
      } else {
        ::SendMessage(control, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      ++index;
    }
    control = ::GetWindow(control, GW_HWNDNEXT);
  } while (control && !(::GetWindowLongPtr(control, GWL_STYLE) & WS_GROUP));
}

// Stores the raw check state, including 2 (BST_INDETERMINATE) from a three-state box.
void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessage(control, BM_GETCHECK, 0, 0));
  else
    ::SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum) {
  // Checks only while saving, and must follow the DDX call for the same control, since Fail
  // focuses the control prepared last.
  if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum)) return;
  AfxMessageBox(
      Fill("Please enter an integer between %1 and %2.", std::to_string(minimum), std::to_string(maximum)).c_str(),
      MB_ICONEXCLAMATION);
  dx->Fail();
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minimum, UINT maximum) {
  if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum)) return;
  AfxMessageBox(
      Fill("Please enter an integer between %1 and %2.", std::to_string(minimum), std::to_string(maximum)).c_str(),
      MB_ICONEXCLAMATION);
  dx->Fail();
}

void DDV_MinMaxDouble(CDataExchange* dx, double const& value, double minimum, double maximum) {
  if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum)) return;
  AfxMessageBox(
      Fill("Please enter a number between %1 and %2.", FormatNumber(minimum, DBL_DIG), FormatNumber(maximum, DBL_DIG))
          .c_str(),
      MB_ICONEXCLAMATION);
  dx->Fail();
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int count) {
  // On load it sets EM_SETLIMITTEXT on the control prepared last, so it belongs right after that
  // control's DDX_Text; on save it only compares the length.
  if (!dx->m_bSaveAndValidate) {
    if (dx->m_idLastControl)
      ::SendDlgItemMessage(dx->m_pDlgWnd->m_hWnd, dx->m_idLastControl, EM_SETLIMITTEXT, static_cast<WPARAM>(count), 0);
    return;
  }
  if (value.GetLength() <= count) return;
  AfxMessageBox(Fill("Please enter no more than %1 characters.", std::to_string(count), "").c_str(),
                MB_ICONEXCLAMATION);
  dx->Fail();
}
