// set.dat, set.def and setc.dat: reading, typed access and whole-file saving.
// The bytes of a file are split through the checked cursor; every number is
// parsed with the framework's conversions and checked against its row of the
// line table before it is used, and a line that fails reads as its fallback.
#include "SettingsFile.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "ByteReader.h"
#include "Classes.h"
#include "SysUtils.h"

namespace {

namespace L = SettingsLine;

// StrToInt without the exception: the framework's conversion, asked twice
// with different fallbacks, tells a number from a failure.
bool parseInt(const AnsiString& text, int& out) {
  // A number parses the same under both fallbacks, while text that is not an integer gives 0 from
  // the first call and 1 from the second. So differing results mark a failure: "7" gives 7 and 7,
  // "x" gives 0 and 1.
  int a = StrToIntDef(text, 0);
  if (a != StrToIntDef(text, 1)) return false;
  out = a;
  return true;
}

// Unsigned decimal as "%lu" writes it; a signed form is taken as its bits.
bool parseUnsigned(const AnsiString& text, uint32_t& out) {
  // Signed text is tried first and kept as its bit pattern, so "-1" stores 4294967295. Text
  // outside the int range fails here and falls through to the digit loop below.
  int s;
  if (parseInt(text, s)) {
    out = static_cast<uint32_t>(s);
    return true;
  }
  std::string t = Trim(text).str();
  // Ten digits cover every value up to 4294967295, and a sign, a space inside or any other
  // character is refused. The 64-bit sum cannot overflow in ten digits, so the range check after
  // the loop rejects "4294967296" through "9999999999".
  if (t.empty() || t.size() > 10) return false;
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > UINT32_MAX) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// StrToFloat raises on malformed text. A parse that gives infinity or NaN is also refused, so no
// stored time reads as non-finite.
bool parseTime(const AnsiString& text, double& out) {
  try {
    out = StrToFloat(text);
    return std::isfinite(out);
  } catch (const EConvertError&) {
    return false;
  }
}

// Decides whether stored text can be read as its line's kind; a false answer makes the typed
// readers use the row's fallback text instead. Integer and flag lines must parse, lie within
// min..max and pass the row's optional accepts check.
bool textAcceptable(const SettingsLineInfo& row, const AnsiString& t) {
  switch (row.kind) {
  case SettingsKind::integer:
  case SettingsKind::flag: {
    int v;
    return parseInt(t, v) && v >= row.min && v <= row.max && (!row.accepts || row.accepts(v));
  }
  case SettingsKind::choice:  // compared as text: " 1" is no choice
    // AnsiString indexes from 1. The text must be one digit from '1' to the digit of row.max: with
    // max 4, "3" passes while "5" and "03" fail.
    return t.Length() == 1 && t[1] >= '1' && t[1] <= '0' + row.max;
  case SettingsKind::keyName:
    // Only the twelve names hotKeyCode knows give a non-zero code.
    return hotKeyCode(t) != 0;
  case SettingsKind::timeOfDay: {
    double d;
    return parseTime(t, d);
  }
  case SettingsKind::unsigned32: {
    uint32_t u;
    return parseUnsigned(t, u);
  }
  case SettingsKind::unused:
  case SettingsKind::textFlag:
  case SettingsKind::text:
    // These kinds hold any text, so nothing is refused.
    return true;
  }
  // Reached only for a kind value outside the enumerators listed above.
  return true;
}

// A text value must stay on its own line: anything from a line break on
// would become the next lines of the file.
AnsiString oneLine(const AnsiString& text) {
  // Keeps only what comes before the first CR or LF, so "a\r\nb" stores "a"; text with neither
  // comes back as it is.
  const std::string& s = text.str();
  std::size_t cut = s.find_first_of("\r\n");
  return cut == std::string::npos ? text : AnsiString(s.substr(0, cut));
}

AnsiString fitTitle(const AnsiString& title) {
  // Cut to the byte count cp936FitBytes returns for the kExeTitleMaxBytes limit.
  return AnsiString(title.str().substr(0, cp936FitBytes(title.str(), kExeTitleMaxBytes)));
}

// Every line, the last one included, ends with CR LF. Reloading the result through
// splitSettingsLines therefore gives back the same list for lines without breaks, with no empty
// line added at the end.
std::string joinLines(const std::vector<AnsiString>& lines) {
  std::string out;
  for (const AnsiString& l : lines) {
    out += l.str();
    out += "\r\n";
  }
  return out;
}

// The joined bytes go into a memory stream so the framework's SaveToFile writes the whole file in
// one call.
void saveBytes(const AnsiString& path, const std::string& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
  m.SaveToFile(path);  // the framework writes a temporary file and moves it over
}

bool loadBytes(const AnsiString& path, TMemoryStream& m) {
  // A missing file returns false without reaching the framework, and any framework exception while
  // reading is turned into false as well.
  if (!FileExists(path)) return false;
  try {
    m.LoadFromFile(path);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The soundRate line holds 1..4, and the value minus one indexes this table, so "3" reads 22050.
// soundRate and setSoundFormat both go through it.
constexpr int kSoundRates[] = {8000, 11025, 22050, 44100};

}  // namespace

// Bytes are read one at a time through the checked cursor. "a\r\nb" gives two lines, "a\r\rb"
// gives three ("a", "", "b"), and text ending in a break adds no empty last line.
std::vector<AnsiString> splitSettingsLines(const void* data, std::size_t size) {
  std::vector<AnsiString> lines;
  ByteReader in(data, size);
  std::string line;
  bool open = false;  // a line has begun and not ended
  uint8_t c;
  while (in.u8(c)) {
    if (c == '\r' || c == '\n') {
      lines.emplace_back(line);
      line.clear();
      open = false;
      // The one-byte look-ahead makes CR LF a single line end. A CR at the very end has nothing
      // after it and ends its line alone.
      if (c == '\r' && in.left() > 0 && *in.here() == '\n') in.skip(1);
    } else {
      line += static_cast<char>(c);
      open = true;
    }
  }
  // Without this step the bytes after the last break would be lost. Empty input yields no lines at
  // all.
  if (open) lines.emplace_back(line);
  return lines;
}

// ---- packed caption position -------------------------------------------------

int32_t packCustomInfoX(const CustomInfoPlacement& p) {
  // The corner goes in the top byte, the margin in the next byte and the coordinate in the low 16
  // bits. Corner 2, marginX 30 and x 100 give 0x021E0064, which is 35520612. A negative coordinate
  // keeps only its low 16 bits.
  return static_cast<int32_t>(static_cast<uint32_t>(p.corner) << 24 |
                              (static_cast<uint32_t>(p.marginX) & 0xFF) << 16 |
                              (static_cast<uint32_t>(p.x) & 0xFFFF));
}

// Y uses the same layout with marginY. Both words carry the corner, but unpackCustomInfo reads it
// only from the X word.
int32_t packCustomInfoY(const CustomInfoPlacement& p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p.corner) << 24 |
                              (static_cast<uint32_t>(p.marginY) & 0xFF) << 16 |
                              (static_cast<uint32_t>(p.y) & 0xFFFF));
}

CustomInfoPlacement unpackCustomInfo(int32_t line7, int32_t line8) {
  CustomInfoPlacement p;
  if (line7 < 0x10000) {  // a plain position from before the packed form
    p.x = line7;
    p.y = line8;
    return p;
  }
  // Reading as unsigned lets the shifts work on the bits without sign extension.
  uint32_t x = static_cast<uint32_t>(line7), y = static_cast<uint32_t>(line8);
  p.x = static_cast<int>(x & 0xFFFF);
  p.y = static_cast<int>(y & 0xFFFF);
  // Margins run 0..255: read as bytes without sign, so 128..255 survive.
  p.marginX = static_cast<int>(x >> 16 & 0xFF);
  p.marginY = static_cast<int>(y >> 16 & 0xFF);
  p.corner = static_cast<int>(x >> 24);  // line7 >= 0x10000 is positive: 0..127
  return p;
}

int hotKeyCode(const AnsiString& name) {
  static const char* const kNames[] = {"F1", "F2", "F3", "F4", "F5", "F6",
                                       "F7", "F8", "F9", "F10", "F11", "F12"};
  // The names map to consecutive codes from 112 in table order; any text that equals none of them
  // gives 0.
  for (int i = 0; i < 12; ++i)
    if (name == kNames[i]) return 112 + i;
  return 0;
}

// ---- SettingsFile --------------------------------------------------------------

SettingsFile::SettingsFile() {
  // Every table line starts at its fallback, so the object reads sensibly before any load.
  // linesInFile_ stays 0, so fallbackLines lists every line that is not unused.
  lines_.reserve(kLines);
  for (int i = 0; i < kLines; ++i) lines_.emplace_back(settingsLineInfo(i)->fallback);
}

const SettingsLineInfo& SettingsFile::info(int line) const {
  const SettingsLineInfo* row = settingsLineInfo(line);
  // A line number outside the table raises ERangeError, so every typed reader and usable() stop
  // with an error instead of reading a fallback.
  if (!row) throw ERangeError("set.dat line " + IntToStr(line) + " is not in the table");
  return *row;
}

void SettingsFile::loadFromBytes(const void* data, std::size_t size) {
  lines_ = splitSettingsLines(data, size);
  linesInFile_ = static_cast<int>(lines_.size());
  for (int i = linesInFile_; i < kLines; ++i) lines_.emplace_back(settingsLineInfo(i)->fallback);
}

bool SettingsFile::loadFromFile(const AnsiString& path) {
  TMemoryStream m;
  if (!loadBytes(path, m)) {
    *this = SettingsFile();
    return false;
  }
  loadFromBytes(m.Memory(), static_cast<std::size_t>(m.Size()));
  return true;
}

std::string SettingsFile::toBytes() const { return joinLines(lines_); }

void SettingsFile::saveToFile(const AnsiString& path) const { saveBytes(path, toBytes()); }

bool SettingsFile::usable(int line) const {
  // Checks the stored text, not the fallback that a typed read would use.
  return textAcceptable(info(line), raw(line));
}

std::vector<int> SettingsFile::fallbackLines() const {
  std::vector<int> out;
  for (int i = 0; i < kLines; ++i) {
    if (settingsLineInfo(i)->kind == SettingsKind::unused) continue;
    // A line is reported when the file stopped before it or when its stored text fails its kind's
    // check.
    if (i >= linesInFile_ || !usable(i)) out.push_back(i);
  }
  return out;
}

AnsiString SettingsFile::raw(int line) const {
  // A negative or past-the-end line reads as empty text instead of raising.
  if (line < 0 || line >= lineCount()) return AnsiString();
  return lines_[static_cast<std::size_t>(line)];
}

void SettingsFile::setRaw(int line, const AnsiString& text) {
  if (line < 0) throw ERangeError("set.dat line " + IntToStr(line));
  // Padding with each line's fallback, or with empty text where the table has no row, gives every
  // new line in between a value when a line past the end is written.
  while (lineCount() <= line) {
    const SettingsLineInfo* row = settingsLineInfo(lineCount());
    lines_.emplace_back(row ? row->fallback : "");
  }
  lines_[static_cast<std::size_t>(line)] = text;
}

// Asking a line for a value its encoding cannot give is a fault of the
// caller, not of the file.
void SettingsFile::expectKind(int line, std::initializer_list<SettingsKind> kinds) const {
  // info raises first for a line outside the table; after that, the line's kind must appear in the
  // list.
  SettingsKind k = info(line).kind;
  for (SettingsKind ok : kinds)
    if (k == ok) return;
  throw std::logic_error("set.dat line " + std::to_string(line) + " is not of the kind asked for");
}

AnsiString SettingsFile::usableText(int line) const {
  const SettingsLineInfo& row = info(line);
  AnsiString t = raw(line);
  // After a load, a missing line already holds its fallback, so this substitutes only for stored
  // text that fails its kind's check.
  return textAcceptable(row, t) ? t : AnsiString(row.fallback);
}

int SettingsFile::integer(int line) const {
  expectKind(line, {SettingsKind::integer, SettingsKind::flag, SettingsKind::choice});
  AnsiString t = usableText(line);
  // Choice text is read from its first character as a digit, so "3" gives 3.
  if (info(line).kind == SettingsKind::choice) return t[1] - '0';
  int v = 0;
  // v stays 0 if even the chosen text does not parse.
  parseInt(t, v);
  return v;
}

bool SettingsFile::flag(int line) const {
  expectKind(line, {SettingsKind::flag, SettingsKind::textFlag});
  // A text flag is true only for exactly "1". Any other text, " 1" and "2" included, reads false
  // with no fallback check.
  if (info(line).kind == SettingsKind::textFlag) return raw(line) == "1";
  return integer(line) != 0;
}

AnsiString SettingsFile::text(int line) const {
  expectKind(line, {SettingsKind::text});
  AnsiString t = usableText(line);
  // Only the EXE title line is also cut to kExeTitleMaxBytes when read.
  return line == L::exeTitle ? fitTitle(t) : t;
}

AnsiString SettingsFile::keyName(int line) const {
  expectKind(line, {SettingsKind::keyName});
  return usableText(line);
}

double SettingsFile::timeOfDay(int line) const {
  expectKind(line, {SettingsKind::timeOfDay});
  double d = 0;
  parseTime(usableText(line), d);
  return d;
}

uint32_t SettingsFile::unsigned32(int line) const {
  expectKind(line, {SettingsKind::unsigned32});
  uint32_t u = 0;
  // parseUnsigned takes both "%lu" and signed text, so a stored "-1" reads 4294967295. u stays 0
  // if the chosen text does not parse.
  parseUnsigned(usableText(line), u);
  return u;
}

void SettingsFile::setInteger(int line, int value) { setRaw(line, IntToStr(value)); }
void SettingsFile::setFlag(int line, bool on) { setRaw(line, on ? "1" : "0"); }
void SettingsFile::setText(int line, const AnsiString& text) { setRaw(line, oneLine(text)); }
// FloatToStr writes in the framework's format, which parseTime reads back with StrToFloat.
void SettingsFile::setTimeOfDay(int line, double fraction) { setRaw(line, FloatToStr(fraction)); }
void SettingsFile::setUnsigned32(int line, uint32_t value) {
  // std::to_string keeps the whole unsigned range, writing 4294967295 rather than "-1".
  setRaw(line, AnsiString(std::to_string(value)));
}

CustomInfoPlacement SettingsFile::customInfoPlacement() const {
  // Both lines go through integer(), so a line that fails its check is unpacked from its fallback
  // number.
  return unpackCustomInfo(integer(L::customInfoX), integer(L::customInfoY));
}

void SettingsFile::setCustomInfoPlacement(const CustomInfoPlacement& p) {
  setInteger(L::customInfoX, packCustomInfoX(p));
  setInteger(L::customInfoY, packCustomInfoY(p));
}

CustomInfo SettingsFile::customInfo() const {
  CustomInfo info;
  info.setPlacement(customInfoPlacement());
  info.text = text(L::customInfoText);
  info.font.size = integer(L::customInfoFontSize);
  info.font.color = static_cast<uint32_t>(integer(L::customInfoFontColor));
  info.font.name = text(L::customInfoFontName);
  // The style bits are 1 bold, 2 italic, 4 underline and 8 strike-out, the same as in
  // setCustomInfo; bold with underline gives 5.
  info.font.style = (flag(L::customInfoBold) ? 1 : 0) | (flag(L::customInfoItalic) ? 2 : 0) |
                    (flag(L::customInfoUnderline) ? 4 : 0) | (flag(L::customInfoStrikeOut) ? 8 : 0);
  return info;
}

void SettingsFile::setCustomInfo(const CustomInfo& info) {
  // CustomInfo's own position fields are copied into a placement and packed, so the two lines are
  // written in the packed form.
  CustomInfoPlacement p;
  p.x = info.x;
  p.y = info.y;
  p.marginX = info.marginX;
  p.marginY = info.marginY;
  p.corner = info.corner;
  setCustomInfoPlacement(p);
  setText(L::customInfoText, info.text);
  setInteger(L::customInfoFontSize, info.font.size);
  setInteger(L::customInfoFontColor, static_cast<int>(info.font.color));
  setText(L::customInfoFontName, info.font.name);
  setFlag(L::customInfoBold, (info.font.style & 1) != 0);
  setFlag(L::customInfoItalic, (info.font.style & 2) != 0);
  setFlag(L::customInfoUnderline, (info.font.style & 4) != 0);
  setFlag(L::customInfoStrikeOut, (info.font.style & 8) != 0);
}

HotKeySettings SettingsFile::hotKeys() const {
  HotKeySettings k;
  k.ctrl = flag(L::hotkeyCtrl);
  k.alt = flag(L::hotkeyAlt);
  k.shift = flag(L::hotkeyShift);
  k.startStop = keyName(L::hotkeyStartStop);
  k.pause = keyName(L::hotkeyPause);
  k.pauseFrame = keyName(L::hotkeyPauseFrame);
  k.drawBoard = keyName(L::hotkeyDrawBoard);
  return k;
}

void SettingsFile::setHotKeys(const HotKeySettings& k) {
  setFlag(L::hotkeyCtrl, k.ctrl);
  setFlag(L::hotkeyAlt, k.alt);
  setFlag(L::hotkeyShift, k.shift);
  // The combo boxes take typed text: stored as typed, read back through the
  // key-name check.
  setText(L::hotkeyStartStop, k.startStop);
  setText(L::hotkeyPause, k.pause);
  setText(L::hotkeyPauseFrame, k.pauseFrame);
  setText(L::hotkeyDrawBoard, k.drawBoard);
}

ExePlaySettings SettingsFile::exePlaySettings(bool eightBitScreen) const {
  ExePlaySettings s;
  s.backgroundColour = integer(L::exeBgColor);
  s.startMaximised = flag(L::exeStartMaximized);
  s.positionSpecified = flag(L::exePosSpecified);
  s.windowX = integer(L::exePosX);
  s.windowY = integer(L::exePosY);
  s.standardFrame = flag(L::exeStandardWindow);
  s.loopPlay = flag(L::exeLoop);
  s.autoZoom = flag(L::exeAutoScale);
  s.exitAtEnd = flag(L::exeExitAtEnd);
  s.showPlayTime = flag(L::exeShowPlayTime);
  s.allowContextMenu = flag(L::exeRightClickMenu);
  s.allowControlWindow = flag(L::exeControlWindow);
  s.title = text(L::exeTitle).str();
  s.fullScreen = flag(L::exeFullScreen);
  s.showControlWindowAtStart = flag(L::exeControlWindowAtStart);
  // On an eight-bit screen, image codec 1 is used whatever the line holds.
  s.imageCodec = eightBitScreen ? 1 : integer(L::exeImageCompression);
  s.showInitProgress = flag(L::exeInitProgressWindow);
  s.soundCodec = integer(L::exeSoundKind);
  s.clickReminder = flag(L::exeClickReminder);
  s.denoise = 0;  // line 67 is kept for the settings form, never applied to the template
  // hasMouseList and lowQuality have no line; they are set to fixed values.
  s.hasMouseList = 1;
  s.lowQuality = 0;
  return s;
}

void SettingsFile::setExePlaySettings(const ExePlaySettings& s) {
  setInteger(L::exeBgColor, s.backgroundColour);
  // Each field is written with setInteger, so the number it holds is stored as it is, and flag()
  // later reads any non-zero value as on.
  setInteger(L::exeStartMaximized, s.startMaximised);
  setInteger(L::exePosSpecified, s.positionSpecified);
  setInteger(L::exePosX, s.windowX);
  setInteger(L::exePosY, s.windowY);
  setInteger(L::exeStandardWindow, s.standardFrame);
  setInteger(L::exeLoop, s.loopPlay);
  setInteger(L::exeAutoScale, s.autoZoom);
  setInteger(L::exeExitAtEnd, s.exitAtEnd);
  setInteger(L::exeShowPlayTime, s.showPlayTime);
  setInteger(L::exeRightClickMenu, s.allowContextMenu);
  setInteger(L::exeControlWindow, s.allowControlWindow);
  // The title is cut before it is stored as well as when it is read.
  setText(L::exeTitle, fitTitle(AnsiString(s.title)));
  setInteger(L::exeFullScreen, s.fullScreen);
  setInteger(L::exeControlWindowAtStart, s.showControlWindowAtStart);
  setInteger(L::exeImageCompression, s.imageCodec);
  setInteger(L::exeInitProgressWindow, s.showInitProgress);
  setInteger(L::exeSoundKind, s.soundCodec);
  setInteger(L::exeClickReminder, s.clickReminder);
  setInteger(L::exeDenoise, s.denoise);
}

void SettingsFile::applyFactoryDefaults(ExePlaySettings& s, bool newExe) const {
  // The defaults go through the same template builder, so the codec line is read as for a normal
  // screen. Fields not copied here (clickReminder, denoise, hasMouseList, lowQuality) keep their
  // values in s.
  ExePlaySettings d = exePlaySettings();
  s.backgroundColour = d.backgroundColour;
  s.startMaximised = d.startMaximised;
  s.positionSpecified = d.positionSpecified;
  s.windowX = d.windowX;
  s.windowY = d.windowY;
  s.standardFrame = d.standardFrame;
  s.loopPlay = d.loopPlay;
  s.autoZoom = d.autoZoom;
  s.exitAtEnd = d.exitAtEnd;
  s.showPlayTime = d.showPlayTime;
  s.allowContextMenu = d.allowContextMenu;
  s.allowControlWindow = d.allowControlWindow;
  s.title = d.title;
  s.fullScreen = d.fullScreen;
  s.showControlWindowAtStart = d.showControlWindowAtStart;
  s.showInitProgress = d.showInitProgress;
  if (newExe) {
    // An existing recording keeps the codecs its pictures and sound are in.
    s.imageCodec = d.imageCodec;
    s.soundCodec = d.soundCodec;
  }
}

AviCompressValues SettingsFile::aviCompressValues() const {
  // Nine consecutive lines from aviCompressOptions, in the field order of the struct. Only quality
  // is signed and goes through integer().
  const int b = L::aviCompressOptions;
  AviCompressValues v;
  v.fccType = unsigned32(b);
  v.fccHandler = unsigned32(b + 1);
  v.keyFrameEvery = unsigned32(b + 2);
  v.quality = integer(b + 3);
  v.bytesPerSecond = unsigned32(b + 4);
  // The valid bit is set on every read, so a stored flags value without it still comes back valid.
  // The write stores flags as given.
  v.flags = unsigned32(b + 5) | kAviCompressValid;
  v.formatSize = unsigned32(b + 6);
  v.parmsSize = unsigned32(b + 7);
  v.interleaveEvery = unsigned32(b + 8);
  return v;
}

void SettingsFile::setAviCompressValues(const AviCompressValues& v) {
  const int b = L::aviCompressOptions;
  setUnsigned32(b, v.fccType);
  setUnsigned32(b + 1, v.fccHandler);
  setUnsigned32(b + 2, v.keyFrameEvery);
  setInteger(b + 3, v.quality);
  setUnsigned32(b + 4, v.bytesPerSecond);
  setUnsigned32(b + 5, v.flags);
  setUnsigned32(b + 6, v.formatSize);
  setUnsigned32(b + 7, v.parmsSize);
  setUnsigned32(b + 8, v.interleaveEvery);
}

void SettingsFile::directWmvSettings(int out[6]) const {
  // Six consecutive lines from directWmvSettings; the array must have room for six.
  for (int i = 0; i < 6; ++i) out[i] = integer(L::directWmvSettings + i);
}

void SettingsFile::setDirectWmvSettings(const int values[6]) {
  for (int i = 0; i < 6; ++i) setInteger(L::directWmvSettings + i, values[i]);
}

DirectOutput SettingsFile::directOutput() const {
  if (flag(L::outputExe)) return DirectOutput::exe;
  if (flag(L::outputAvi)) return DirectOutput::avi;
  // When both flags are on, the result is EXE, and when neither is on, it is EXE too. AVI results
  // only from an AVI flag with the EXE flag off.
  return DirectOutput::exe;
}

void SettingsFile::setDirectOutput(DirectOutput o) {
  // Both flags are written. For WMV both end up off, which reads back as EXE.
  setFlag(L::outputAvi, o == DirectOutput::avi);
  setFlag(L::outputExe, o == DirectOutput::exe);
}

// A stored 2 means 16-bit; any other usable value reads as 8.
int SettingsFile::soundBits() const { return integer(L::soundBits) == 2 ? 16 : 8; }

int SettingsFile::soundRate() const { return kSoundRates[integer(L::soundRate) - 1]; }

void SettingsFile::setSoundFormat(int bits, int rate) {
  // Bits other than 16 store "1". A rate not in the table leaves the rate line as it was.
  setRaw(L::soundBits, bits == 16 ? "2" : "1");
  for (int i = 0; i < 4; ++i)
    if (kSoundRates[i] == rate) setInteger(L::soundRate, i + 1);
}

bool SettingsFile::recordCursorOn() const {
  // Line 40 is read last and decides; a file that lacks it still has line 31.
  if (L::recordCursorCopy < linesInFile_ && usable(L::recordCursorCopy))
    return flag(L::recordCursorCopy);
  // The copy decides only when the file had that line and its text passes the check; otherwise the
  // recordCursor line is used.
  return flag(L::recordCursor);
}

void SettingsFile::setRecordCursor(bool on) {
  // Both lines are written so that either reading path gives the same answer.
  setFlag(L::recordCursor, on);
  setFlag(L::recordCursorCopy, on);
}

// ---- working folder --------------------------------------------------------------

AnsiString folderWithBackslash(const AnsiString& folder) {
  const std::string& s = folder.str();
  if (s.empty()) return folder;
  std::size_t end = 0;  // just past the last character that is not a backslash
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A CP936 lead byte from 0x81 to 0xFE takes the byte after it too, so a trail byte 0x5C is
    // stepped over as part of a character rather than seen as a backslash. A lead byte at the very
    // end counts alone.
    if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) {
      end = ++i + 1;
    } else if (c != '\\') {
      end = i + 1;
    }
  }
  // Exactly one backslash follows the trimmed text. "D:\rec" becomes "D:\rec\", and a folder made
  // only of backslashes becomes a single "\".
  return AnsiString(s.substr(0, end) + "\\");
}

// text() has already swapped in the fallback for a line that fails its check.
AnsiString SettingsFile::tempFolder() const { return folderWithBackslash(text(SettingsLine::tempFolder)); }

void SettingsFile::setTempFolder(const AnsiString& folder) {
  setText(SettingsLine::tempFolder, folder);  // cut at a line break first
  // setText cuts the text at any line break, and then the stored text is normalised, so the
  // backslash is added after the cut.
  setRaw(SettingsLine::tempFolder, folderWithBackslash(raw(SettingsLine::tempFolder)));
}

WorkingFolder workingFolder(const SettingsFile& s, const AnsiString& appDir) {
  AnsiString folder = s.tempFolder();
  // An empty line, or a folder that does not exist, gives appDir followed by "ls\" with fellBack
  // set.
  if (!folder.IsEmpty() && DirectoryExists(folder)) return {folder, false};
  return {appDir + "ls\\", true};
}

bool ensureFolder(const AnsiString& path) {
  if (DirectoryExists(path)) return true;
  namespace fs = std::filesystem;
#ifdef _WIN32
  fs::path p(Cp936ToWide(path));  // the W side, whatever the ANSI code page
#else
  // Off Windows, the path is converted to UTF-8 and each backslash is turned into '/'.
  std::string u = Cp936ToUtf8(path);
  for (char& c : u)
    if (c == '\\') c = '/';
  fs::path p(u);
#endif
  std::error_code ec;
  // create_directory makes one level only, and the error code keeps it from throwing. Success is
  // judged by checking again, so a folder another process made in the meantime still counts.
  fs::create_directory(p, ec);
  return DirectoryExists(path);
}

// ---- whole-file rewrites -----------------------------------------------------------

void updateSettingsFile(const AnsiString& path, const std::function<void(SettingsFile&)>& change) {
  SettingsFile s;
  // A file that is there but cannot be read is not replaced by fallbacks.
  if (!s.loadFromFile(path) && FileExists(path))
    throw EFOpenError("无法打开文件 " + path);
  // change works on the loaded lines. Then the whole file is written, including every line the
  // change left alone.
  change(s);
  s.saveToFile(path);
}

void rewriteHotKeys(const AnsiString& path, const HotKeySettings& keys) {
  updateSettingsFile(path, [&](SettingsFile& s) { s.setHotKeys(keys); });
}

void rewriteExePlaySettings(const AnsiString& path, const ExePlaySettings& settings) {
  updateSettingsFile(path, [&](SettingsFile& s) { s.setExePlaySettings(settings); });
}

void rewriteStopTipDismissed(const AnsiString& path) {
  // After this, stopTipDismissed reads true, since the line is no longer empty.
  updateSettingsFile(path, [](SettingsFile& s) { s.setRaw(SettingsLine::stopTipDismissed, "1"); });
}

// ---- setc.dat ----------------------------------------------------------------------

KeptCodecValues::KeptCodecValues() : lines_(kLines, AnsiString("0")) {}

void KeptCodecValues::loadFromBytes(const void* data, std::size_t size) {
  lines_ = splitSettingsLines(data, size);
  while (static_cast<int>(lines_.size()) < kLines) lines_.emplace_back("0");
}

bool KeptCodecValues::loadFromFile(const AnsiString& path) {
  TMemoryStream m;
  if (!loadBytes(path, m)) {
    *this = KeptCodecValues();
    return false;
  }
  loadFromBytes(m.Memory(), static_cast<std::size_t>(m.Size()));
  return true;
}

std::string KeptCodecValues::toBytes() const { return joinLines(lines_); }

void KeptCodecValues::saveToFile(const AnsiString& path) const { saveBytes(path, toBytes()); }

int KeptCodecValues::value(int line) const {
  // A missing line and text that is not an integer both read as 0; there is no range check.
  if (line < 0 || line >= static_cast<int>(lines_.size())) return 0;
  int v = 0;
  return parseInt(lines_[static_cast<std::size_t>(line)], v) ? v : 0;
}

void KeptCodecValues::setValue(int line, int v) {
  if (line < 0) throw ERangeError("setc.dat line " + IntToStr(line));
  while (static_cast<int>(lines_.size()) <= line) lines_.emplace_back("0");
  lines_[static_cast<std::size_t>(line)] = IntToStr(v);
}
