// The generate page's checks of its edits: the texts each edit takes back
// and the message of each refusal, as the page's table of checks gives them;
// and the recording as "输出" reads it, its list lengths checked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GeneratePageRules.h"
#include "lx_writer.h"

namespace {

struct Case {
  const char* text;
  const char* expectText;     // the edit's new text; nullptr when refused
  const char* expectMessage;  // nullptr when accepted
};

void expectVerdicts(const char* what, const std::vector<Case>& cases,
                    const std::function<EditVerdict(const AnsiString&)>& check) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(what) + " \"" + c.text + "\"");
    const EditVerdict v = check(c.text);
    EXPECT_EQ(v.ok, c.expectText != nullptr);
    if (c.expectText) {
      EXPECT_EQ(v.text, AnsiString(c.expectText));
    }
    if (c.expectMessage) {
      EXPECT_EQ(v.message, AnsiString(c.expectMessage));
    }
  }
}

TEST(GeneratePageChecks, KeyFrameIntervalIsRoundedHalfUpAndAtLeastOne) {
  expectVerdicts("key", {{"2.5", "3", nullptr},
                         {"0.3", "1", nullptr},
                         {"100", "100", nullptr},
                         {" 7 ", "7", nullptr},
                         {"0", nullptr, "数值必须大于零"},
                         {"-4", nullptr, "数值必须大于零"},
                         {"", nullptr, "输入的不是一个数值"},
                         {"abc", nullptr, "输入的不是一个数值"},
                         {"nan", nullptr, "输入的不是一个数值"},
                         {"1e30", "2147483647", nullptr}},
                 checkKeyFrameInterval);
}

TEST(GeneratePageChecks, PlayRateIsWholeForTheAviAndKeepsItsFractionForTheExe) {
  expectVerdicts("avi", {{"12.5", "13", nullptr},
                         {"0.2", "1", nullptr},
                         {"49.6", "50", nullptr},
                         {"50", "50", nullptr},
                         {"1e-12", "1", nullptr},
                         {"51", nullptr, "数值不能太大"},
                         {"50.01", nullptr, "数值不能太大"},
                         {"0", nullptr, "数值必须大于零"},
                         {"x", nullptr, "输入的不是一个数值"}},
                 [](const AnsiString& t) { return checkPlayRate(t, true); });
  expectVerdicts("exe", {{"12.5", "12.5", nullptr},
                         {"0.5", "0.5", nullptr},
                         {"51", nullptr, "数值不能太大"},
                         {"-1", nullptr, "数值必须大于零"},
                         // 1000 / rate would not fit the int32 frame time.
                         {"1e-12", nullptr, "数值太小"}},
                 [](const AnsiString& t) { return checkPlayRate(t, false); });
  EXPECT_DOUBLE_EQ(checkPlayRate("12.5", false).value, 12.5);
}

TEST(GeneratePageChecks, ExpansionFactorIsAnIntegerFromTwoToThirty) {
  expectVerdicts("expand", {{"2", "2", nullptr},
                            {"30", "30", nullptr},
                            {"1", nullptr, "数值必须大于1"},
                            {"31", nullptr, "数值不能大于30"},
                            {"2.5", nullptr, "输入的不是一个整数"},
                            {"", nullptr, "输入的不是一个整数"}},
                 checkExpansionFactor);
}

// The header and both lists of an intact recording; a list length at
// end - 44 or end - 48 - M that points outside the file (or before the
// frames), and a file too short for them, are refused.
TEST(GeneratePageSource, ListLengthsAreCheckedBeforeUse) {
  lxwrite::Header h;
  h.width = 8;
  h.height = 6;
  lxwrite::Record r;
  r.bmp = lxwrite::bmp565(8, 6, [](int x, int y) { return uint16_t(x * 100 + y); });
  const std::string mouse = "1\r\n2\r\n3\r\n1\r\n0\r\n0\r\n0\r\n0\r\n";
  const Bytes good = lxwrite::build(h, {r}, {0, 0, 0}, mouse);
  auto setI32 = [](Bytes b, std::size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    return b;
  };
  const std::size_t m = std::size_t(get32(good, good.size() - 44));
  const std::size_t u = good.size() - 48 - m;
  struct Case {
    const char* what;
    Bytes file;
    bool ok;
  } cases[] = {
      {"intact", good, true},
      {"index length past the start", setI32(good, good.size() - 44, int32_t(good.size())), false},
      {"index length negative", setI32(good, good.size() - 44, -5), false},
      {"mouse list length past the start", setI32(good, u, int32_t(good.size())), false},
      {"mouse list length into the header", setI32(good, u, int32_t(u - 20)), false},
      {"shorter than a header and a trailer", Bytes(good.begin(), good.begin() + 60), false},
      {"empty", Bytes(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream in;
    if (!c.file.empty()) in.WriteBuffer(c.file.data(), int(c.file.size()));
    LxHeader header{};
    TStringList index, mice;
    EXPECT_EQ(readGenerateSource(in, header, index, mice), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(header.width, 8);
    EXPECT_EQ(header.frameCount, 3);
    EXPECT_EQ(index.Count(), 3);
    EXPECT_EQ(mice.Count(), 8);
  }
}

}  // namespace
