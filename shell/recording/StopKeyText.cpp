// The spelled start/stop key (see StopKeyText.h).
#include "StopKeyText.h"

AnsiString spellStopKey(const HotKeySettings& keys) {
  AnsiString text;
  // The first part goes in bare and each later one after "+": Ctrl and Shift with F5 give
  // "Ctrl+Shift+F5".
  auto add = [&text](const AnsiString& part) { text = text.IsEmpty() ? part : text + "+" + part; };
  if (keys.ctrl) add("Ctrl");
  if (keys.alt) add("Alt");
  if (keys.shift) add("Shift");
  add(keys.startStop);
  return text;
}
