// The generate page's checks of its edits: the texts each edit takes back
// and the message of each refusal, as the page's table of checks gives them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GeneratePageRules.h"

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

}  // namespace
