// For program tests that drive Vidorra.exe's forms from outside as a user
// does: the program's other windows, button presses, the file list, the
// answers to file dialogs and boxes, and the loop that answers the
// program's windows until it is quiet. Each test keeps the answers of its
// own forms (a handler it gives the loop). The including CMake target
// defines SCREENSHOT_DIR for Photograph. Windows only, with gtest.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.h"

namespace program {

namespace detail {
struct OthersQuery {
  DWORD pid;
  HWND main;
  std::vector<HWND> found;
};
inline BOOL CALLBACK CollectOthers(HWND w, LPARAM p) {
  auto* q = reinterpret_cast<OthersQuery*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner == q->pid && w != q->main && IsWindowVisible(w)) q->found.push_back(w);
  return TRUE;
}
}  // namespace detail

// Every visible top-level window of the process but the main one, topmost first.
inline std::vector<HWND> OtherWindows(DWORD pid, HWND main) {
  detail::OthersQuery q{pid, main, {}};
  EnumWindows(detail::CollectOthers, reinterpret_cast<LPARAM>(&q));
  return q.found;
}

inline void SetText(HWND control, const std::wstring& text) {
  SendMessageTimeoutW(control, WM_SETTEXT, 0, LPARAM(text.c_str()), SMTO_ABORTIFHUNG, 2000, nullptr);
}

// Presses a button as a click does: its parent (the form or a panel) gets
// the notice, and the handler runs inside the send, which comes back when
// it is done or after ms. Called off the driving thread, so the dialogs it
// opens are answered meanwhile.
inline void PressButton(HWND form, const wchar_t* name, DWORD ms) {
  HWND button = ControlNamed(form, name);
  ASSERT_NE(button, nullptr) << Utf8(name);
  DWORD_PTR r = 0;
  SendMessageTimeoutW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), LPARAM(button),
                      SMTO_NORMAL, ms, &r);
}

// Waits up to ms for what(), looking every step ms; true when it came.
inline bool Until(DWORD ms, const std::function<bool()>& what, DWORD step = 50) {
  for (const DWORD t0 = GetTickCount(); GetTickCount() - t0 < ms; Sleep(step))
    if (what()) return true;
  return what();
}

// The progress window ("正在处理") while it is shown and its label starts
// with label, else null.
inline HWND ShownProgressWindow(const std::wstring& label = std::wstring()) {
  HWND wait = nullptr;
  do wait = FindWindowExW(nullptr, wait, L"VidorraForm", L"正在处理");
  while (wait && !IsWindowVisible(wait));
  if (!wait || TextOf(ControlNamed(wait, L"Label1")).compare(0, label.size(), label) != 0) return nullptr;
  return wait;
}

// What a user tries on a tool form while its job runs: once the progress
// window shows label, the buttons named are pressed (each handler would run
// inside the send) and the form and the main window are told to close.
// Every try must be refused: the form and the main window are disabled, the
// job is still running after the tries, and the caller sees no dialog, box
// or second job come of them. Start before the press that starts the job,
// Expect once it has returned.
struct TriesDuringJob {
  explicit TriesDuringJob(DWORD jobMs) : ms(jobMs) {}
  DWORD ms;
  std::wstring label;
  std::vector<const wchar_t*> buttons;
  bool seen = false, formHeld = false, mainHeld = false, stillRunning = false;
  std::thread thread;

  void Start(HWND form, HWND main) {
    thread = std::thread([this, form, main] {
      if (!Until(ms, [&] { return ShownProgressWindow(label) != nullptr; }, 5)) return;
      seen = true;
      formHeld = !IsWindowEnabled(form);
      mainHeld = !IsWindowEnabled(main);
      for (const wchar_t* b : buttons) PressButton(form, b, ms);
      SendMessageTimeoutW(form, WM_CLOSE, 0, 0, SMTO_NORMAL, ms, nullptr);
      SendMessageTimeoutW(main, WM_CLOSE, 0, 0, SMTO_NORMAL, ms, nullptr);
      stillRunning = ShownProgressWindow(label) != nullptr;
    });
  }
  void Expect(HWND form, HWND main) {
    if (thread.joinable()) thread.join();
    ASSERT_TRUE(seen) << "the job was not seen at work";
    EXPECT_TRUE(formHeld) << "the form took input during its job";
    EXPECT_TRUE(mainHeld) << "the main window took input during the job";
    EXPECT_TRUE(stillRunning) << "the job ended before the tries: they were not made during it";
    EXPECT_TRUE(IsWindowVisible(form)) << "the form closed under its job";
    EXPECT_TRUE(IsWindowVisible(main)) << "the main window closed under the job";
    EXPECT_TRUE(IsWindowEnabled(form)) << "the form stays disabled after its job";
  }
};

#ifdef SCREENSHOT_DIR
// The whole screen with the form drawn afresh, after settleMs, as
// SCREENSHOT_DIR/name.png.
inline void Photograph(HWND form, const char* name, DWORD settleMs = 0) {
  RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (settleMs) Sleep(settleMs);
  const std::string dir = SCREENSHOT_DIR;
  EXPECT_TRUE(UnixCommand(nullptr, "mkdir -p '" + dir + "' && import -window root '" + dir + "/" + name + ".png'"))
      << name;
}
#endif

namespace detail {
inline void MarkListed(HWND main, const std::wstring& name, HWND* list) {
  HWND box = ControlNamed(main, L"FileListBox1");
  const LRESULT n = SendMessageW(box, LB_GETCOUNT, 0, 0);
  LRESULT index = -1;
  for (LRESULT i = 0; i < n && index < 0; ++i) {
    wchar_t t[MAX_PATH] = {};
    if (SendMessageW(box, LB_GETTEXTLEN, WPARAM(i), 0) < MAX_PATH) SendMessageW(box, LB_GETTEXT, WPARAM(i), LPARAM(t));
    if (name == t) index = i;
  }
  ASSERT_GE(index, 0) << "not in the list: " << Utf8(name);
  SendMessageW(box, LB_SETCURSEL, WPARAM(index), 0);
  *list = box;
}
}  // namespace detail

// Marks the file of the main form's list with this name as the selection
// and gives the send that tells the form as a click does (its handler runs
// inside the send, which comes back when it is done or after ms), for the
// caller to run while it answers what follows. Null (and the test failed)
// when the file is not listed.
inline std::function<void()> ListSelection(HWND main, const std::wstring& name, DWORD ms) {
  HWND list = nullptr;
  detail::MarkListed(main, name, &list);
  if (!list) return nullptr;
  return [main, list, ms] {
    SendMessageTimeoutW(main, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), LPARAM(list), SMTO_NORMAL,
                        ms, nullptr);
  };
}

// Answers an open or save dialog with the next of files (typed and
// confirmed; an empty name, or none left, cancels).
inline void AnswerFileDialog(HWND dialog, std::deque<std::wstring>& files) {
  std::wstring answer;
  if (!files.empty()) {
    answer = files.front();
    files.pop_front();
  }
  if (!answer.empty()) TypeFileName(dialog, answer);
  PostMessageW(dialog, WM_COMMAND, answer.empty() ? IDCANCEL : IDOK, 0);
}

// A box's message as UTF-8, added to boxes under mu; "" (nothing added)
// while the box shows no text yet.
inline std::string RecordBox(HWND box, std::vector<std::string>& boxes, std::mutex& mu) {
  const std::wstring text = BoxText(box);
  if (text.empty()) return std::string();
  const std::string said = Utf8(text);
  std::lock_guard<std::mutex> lock(mu);
  boxes.push_back(said);
  return said;
}

// Answers a box: No (or Cancel) when no, else Yes (or OK).
inline void AnswerBox(HWND box, bool no) {
  PostMessageW(box, WM_COMMAND,
               no ? (GetDlgItem(box, IDNO) ? IDNO : IDCANCEL) : (GetDlgItem(box, IDYES) ? IDYES : IDOK), 0);
}

// True when said holds one of these texts.
inline bool HoldsAny(const std::string& said, const std::vector<std::string>& texts) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& d) { return said.find(d) != std::string::npos; });
}

// Confirms the once-only tip when w is it and its text is in; true then.
inline bool AnswerTip(DWORD pid, HWND w) {
  HWND tip = VisibleOnceTip(pid);
  if (tip != w || TextOf(ControlNamed(tip, L"Memo4")).empty()) return false;
  PostMessageW(ControlNamed(tip, L"Button2"), BM_CLICK, 0, 0);
  return true;
}

// What a window handler did with a window: answered it (the loop waits for
// it to go and looks again), or let it be.
enum class Handled { Answered, LetBe };

// Runs send (when given) on a thread of its own, then offers the program's
// other windows to handle, one answered a pass, the topmost first (an answer
// may close or open others: a save dialog's question on replacing a file),
// until send has returned, busy() (when given, asked once every pass) says no
// more, and the program has shown nothing but its main window, enabled, for a
// second and a half; or until ms pass. An answered window is waited for to go up to goneMs.
// False when send did not come back.
inline bool AnswerUntilQuiet(DWORD pid, HWND main, const std::function<void()>& send,
                             const std::function<Handled(HWND w, const std::wstring& cls, const std::wstring& title)>& handle,
                             DWORD ms, const std::function<bool()>& busy = nullptr, DWORD goneMs = 5000) {
  std::atomic<bool> sent{!send};
  std::thread t;
  if (send)
    t = std::thread([&] {
      send();
      sent = true;
    });
  DWORD quietSince = 0;
  // Boxes answered that still show: a loaded machine may take longer than
  // goneMs to close one, and its text must not be taken twice.
  std::set<HWND> answeredBoxes;
  const DWORD until = GetTickCount() + ms;
  while (int(until - GetTickCount()) > 0) {
    Sleep(100);
    const std::vector<HWND> windows = OtherWindows(pid, main);
    ForgetClosedWindows(answeredBoxes);
    bool acted = false;
    for (HWND w : windows) {
      if (acted) break;
      if (answeredBoxes.count(w)) continue;
      const std::wstring cls = ClassOf(w);
      if (handle(w, cls, TextOf(w)) == Handled::LetBe) continue;
      acted = true;
      for (DWORD i = 0; i < goneMs / 50 && IsWindow(w) && IsWindowVisible(w); ++i) Sleep(50);
      if (cls == L"#32770" && IsWindow(w) && IsWindowVisible(w) && !FileNameBox(w)) answeredBoxes.insert(w);
    }
    const bool busyNow = busy && busy();
    if (acted || !sent || !windows.empty() || !IsWindowEnabled(main) || busyNow) {
      quietSince = 0;
      continue;
    }
    if (!quietSince) quietSince = GetTickCount();
    if (GetTickCount() - quietSince >= 1500) break;
  }
  if (t.joinable()) t.join();
  return sent;
}

// One command that opens a settings form and may go on to a progress window
// (an export): the answers to its file dialogs, taken in turn (a name each,
// empty or none left cancels), the boxes it showed, and the steps taken on
// the form, on a thread of their own while the loop goes on answering. A
// form its steps leave open is cancelled (its Button2). While waitFor holds,
// a quiet spell does not end the command: the emulated machine can take
// longer than one to open the next dialog or box.
struct FormCommand {
  std::deque<std::wstring> files;
  std::vector<std::string> boxes;
  std::mutex boxesMu;
  std::function<void(HWND form)> steps;
  std::function<bool()> waitFor;
  bool formSeen = false;
  bool progressSeen = false;
  std::atomic<int> fileDialogs{0};
};

// Drives commands whose settings form has the title formTitle and whose
// progress window has the title progressTitle, in the program run's main
// window: file dialogs, boxes (confirmed) and the once-only tip are answered
// here; other is offered every window first and handles the test's own
// (LetBe for the rest).
struct FormCommandDriver {
  ProgramRun& run;
  HWND main;
  std::wstring formTitle;
  std::wstring progressTitle;
  DWORD ms;
  std::function<Handled(HWND w, const std::wstring& cls, const std::wstring& title, FormCommand& c)> other;

  DWORD pid() const { return run.pi.dwProcessId; }

  // Selects name in the file list, answering what the selection shows.
  void Select(const std::wstring& name) {
    FormCommand none;
    if (auto send = ListSelection(main, name, ms)) Drive(send, none);
  }

  // Chooses the menu path ("菜单/项") and drives what it opens.
  void Choose(const wchar_t* menu, FormCommand& c) {
    ASSERT_TRUE(ChooseMenu(main, menu));
    Drive([] {}, c);
  }

  void Drive(const std::function<void()>& send, FormCommand& c) {
    std::unique_ptr<std::thread> steps;
    const bool sent = AnswerUntilQuiet(
        pid(), main, send,
        [&](HWND w, const std::wstring& cls, const std::wstring& title) {
          if (other && other(w, cls, title, c) == Handled::Answered) {
          } else if (cls == L"#32770" && FileNameBox(w)) {
            AnswerFileDialog(w, c.files);
            ++c.fileDialogs;
          } else if (cls == L"#32770") {
            if (RecordBox(w, c.boxes, c.boxesMu).empty()) return Handled::LetBe;
            AnswerBox(w, false);
          } else if (VisibleOnceTip(pid()) == w) {
            if (!AnswerTip(pid(), w)) return Handled::LetBe;
          } else if (title == progressTitle) {
            c.progressSeen = true;
            return Handled::LetBe;
          } else if (cls == L"VidorraForm" && !c.formSeen && title == formTitle) {
            c.formSeen = true;
            steps.reset(new std::thread([w, &c] {
              if (c.steps) c.steps(w);
              if (IsWindowVisible(w)) PostMessageW(ControlNamed(w, L"Button2"), BM_CLICK, 0, 0);
            }));
            return Handled::LetBe;
          } else {
            return Handled::LetBe;
          }
          return Handled::Answered;
        },
        ms, c.waitFor);
    if (steps) steps->join();
    EXPECT_TRUE(sent) << "the command did not come back";
  }
};

}  // namespace program
